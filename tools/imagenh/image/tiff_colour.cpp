/*
 * Turns a page's colour description into libtiff tags. Describe reduces the description to white
 * and primary points, a transfer curve, or both; WriteTiffColour then stores the points as they
 * are and samples the curve through Decode into a table. Either half may be missing, and its tags
 * are then left unset. No ICC profile is looked for here, so leaving these tags out beside one is
 * up to the caller.
 */
#include "tiff_colour.h"

#include <cmath>
#include <vector>

namespace {

// Chromaticities as x, y pairs: white, red, green, blue.
struct Chromaticities {
    double points[4][2];
};

constexpr Chromaticities kRec709 = {{{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}};
constexpr Chromaticities kRec2020 = {
    {{0.3127, 0.3290}, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}};
constexpr Chromaticities kDisplayP3 = {
    {{0.3127, 0.3290}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}};

// Light from a sample value in [0, 1].
enum class Curve { None, Srgb, Power, Rec709 };

// Undoes the encoding. `exponent` counts only for Power; an sRGB value of 0.5 gives about 0.214 of
// full light.
double Decode(Curve curve, double exponent, double v) {
    switch (curve) {
    case Curve::Srgb:
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case Curve::Power:
        return std::pow(v, exponent);
    case Curve::Rec709:
        return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
    case Curve::None:
        break;
    }
    return v;
}

// What the description says, in the order of precedence; false when it says nothing that
// TIFF can hold (a cICP of PQ or HLG, say).
bool Describe(const ColourDescription& colour, bool& hasPoints, Chromaticities& points,
              Curve& curve, double& exponent) {
    hasPoints = false;
    curve = Curve::None;
    if (colour.hasCicp) {
        // Codes not listed leave their half unset without spoiling the other: primaries 9 with an
        // unlisted curve still yield the points.
        switch (colour.cicp[0]) {
        case 1:
            points = kRec709, hasPoints = true;
            break;
        case 9:
            points = kRec2020, hasPoints = true;
            break;
        case 12:
            points = kDisplayP3, hasPoints = true;
            break;
        default:
            break;
        }
        switch (colour.cicp[1]) {
        case 13:
            curve = Curve::Srgb;
            break;
        case 1:
        case 6:
        case 14:
        case 15:
            curve = Curve::Rec709;
            break;
        case 4:
            curve = Curve::Power, exponent = 2.2;
            break;
        case 5:
            curve = Curve::Power, exponent = 2.8;
            break;
        case 8:
            curve = Curve::Power, exponent = 1;
            break;
        default:
            break;
        }
        // Returns even when nothing was recognised, so a cICP that TIFF cannot hold does not fall
        // back to the weaker descriptions below.
        return hasPoints || curve != Curve::None;
    }
    if (colour.srgbIntent >= 0) {
        points = kRec709;
        hasPoints = true;
        curve = Curve::Srgb;
        return true;
    }
    if (colour.hasChromaticities) {
        // The order must match that of Chromaticities. PNG stores the coordinates times 100000, so
        // 31270 becomes 0.3127.
        const uint32_t* source[] = {colour.white, colour.red, colour.green, colour.blue};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k)
                points.points[i][k] = source[i][k] / 100000.0;
        hasPoints = true;
    }
    // Zero stands for no gamma and must not reach the division; 45455 gives an exponent of about
    // 2.2.
    if (colour.gamma) {
        curve = Curve::Power;
        exponent = 100000.0 / colour.gamma; // gAMA holds the encoding exponent
    }
    return hasPoints || curve != Curve::None;
}

} // namespace

void WriteTiffColour(TIFF* tiff, const Page& page) {
    bool hasPoints = false;
    Chromaticities points{};
    Curve curve = Curve::None;
    double exponent = 1;
    if (page.metadata.colour.Empty() ||
        !Describe(page.metadata.colour, hasPoints, points, curve, exponent))
        return;
    if (hasPoints) {
        float white[2] = {float(points.points[0][0]), float(points.points[0][1])};
        TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
        if (page.IsRgb()) {
            float primaries[6];
            // Red, green and blue follow white, each as x then y: i = 3 picks points[2][1],
            // green's y.
            for (int i = 0; i < 6; ++i)
                primaries[i] = float(points.points[1 + i / 2][i % 2]);
            TIFFSetField(tiff, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
        }
    }
    const unsigned bits = page.IsRgb() ? page.bitsPerPixel / 3 : page.bitsPerPixel;
    if (curve == Curve::None || bits == 1)
        return;
    // One entry per sample value, light from 0 to 65535.
    const size_t entries = size_t(1) << bits;
    std::vector<uint16_t> table(entries);
    // Dividing by entries - 1 makes the last entry exactly 1, hence 65535. 8-bit samples take 256
    // entries, 16-bit ones 65536.
    for (size_t i = 0; i < entries; ++i)
        table[i] =
            uint16_t(std::lround(65535 * Decode(curve, exponent, double(i) / (entries - 1))));
    // libtiff takes three tables or one according to the sample fields already set on the
    // directory, so the number of arguments must agree with them.
    if (page.IsRgb())
        TIFFSetField(tiff, TIFFTAG_TRANSFERFUNCTION, table.data(), table.data(), table.data());
    else
        TIFFSetField(tiff, TIFFTAG_TRANSFERFUNCTION, table.data());
}
