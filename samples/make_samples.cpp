// Makes the bundled demo files: scan.png, a synthetic test chart as a 300 dpi scanner would
// deliver it (colour patches, grey steps, gradients, a zone plate, a slanted edge, a little
// sensor noise), and demo-scanner.icc, the demo device's scanner profile.
// Build the target imagenh_make_samples and run it with this folder as its argument.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "image/codecs.h"
#include "io/file_io.h"
#include "profile_builder.h"

namespace {

const uint32_t kWidth = 1200, kHeight = 900; // 4 x 3 inches at 300 dpi

struct Rgb {
    double r, g, b;
};

// The colour patches, in sRGB.
const Rgb kPatches[24] = {{115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
                          {133, 128, 177}, {103, 189, 170}, {214, 126, 44},  {80, 91, 166},
                          {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
                          {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},
                          {187, 86, 149},  {8, 133, 161},   {243, 243, 242}, {200, 200, 200},
                          {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};

Rgb ChartColour(uint32_t x, uint32_t y) {
    const double pi = 3.14159265358979;
    if (y >= 40 && y < 340 && x >= 40 && x < 1160) { // six by four patches
        uint32_t column = (x - 40) / 186, row = (y - 40) / 75;
        if (column < 6 && (x - 40) % 186 < 170 && (y - 40) % 75 < 65)
            return kPatches[row * 6 + column];
    }
    if (y >= 370 && y < 430 && x >= 40 && x < 1160) { // 16 grey steps
        double level = std::floor((x - 40) / 70.0) * 17;
        return {level, level, level};
    }
    if (y >= 450 && y < 510 && x >= 40 && x < 1160) { // smooth grey ramp
        double level = (x - 40) * 255.0 / 1119;
        return {level, level, level};
    }
    if (y >= 530 && y < 590 && x >= 40 && x < 1160) { // hue sweep
        double hue = (x - 40) / 1120.0 * 2 * pi;
        return {127.5 + 127.5 * std::cos(hue), 127.5 + 127.5 * std::cos(hue - 2 * pi / 3),
                127.5 + 127.5 * std::cos(hue + 2 * pi / 3)};
    }
    if (y >= 620 && y < 860 && x >= 40 && x < 280) { // zone plate
        double dx = x - 160.0, dy = y - 740.0;
        double level = 127.5 + 127.5 * std::cos((dx * dx + dy * dy) * pi / 480);
        return {level, level, level};
    }
    if (y >= 620 && y < 860 && x >= 320 && x < 560) { // slanted edge, 5 degrees
        bool dark = (x - 320.0) < 120 + (y - 740.0) * std::tan(5 * pi / 180);
        return dark ? Rgb{30, 30, 30} : Rgb{235, 235, 235};
    }
    if (y >= 620 && y < 860 && x >= 600 && x < 1160) { // line pairs getting finer
        uint32_t band = (x - 600) / 112, period = 2 + 2 * band;
        double level = ((y - 620) % period) < period / 2 ? 20 : 240;
        return {level, level, level};
    }
    return {246, 244, 238}; // paper
}

uint8_t Clamp(double value) {
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

bool WriteChart(const std::string& path) {
    Page page;
    page.width = kWidth;
    page.height = kHeight;
    page.bitsPerPixel = 24;
    page.xResolution = page.yResolution = 300;
    std::string why;
    if (!AllocatePixels(page, why))
        return false;
    std::mt19937 random(2026);
    // Sensor noise: now and then a sample one step off.
    std::uniform_int_distribution<int> draw(0, 63);
    auto noise = [&draw](std::mt19937& generator) {
        int value = draw(generator);
        return value == 0 ? -1.0 : value == 1 ? 1.0 : 0.0;
    };
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* line = page.Line(y);
        for (uint32_t x = 0; x < kWidth; ++x) {
            Rgb colour = ChartColour(x, y);
            line[3 * x] = Clamp(colour.r + noise(random));
            line[3 * x + 1] = Clamp(colour.g + noise(random));
            line[3 * x + 2] = Clamp(colour.b + noise(random));
        }
    }
    Bytes encoded;
    if (!EncodePng(page, encoded, why) || !WriteWholeFile(path, encoded, why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// A matrix-and-curves RGB profile of the scanner class: somewhat wider primaries and a
// flatter tone curve than sRGB, with the model signature that the demo device carries.
bool WriteProfile(const std::string& path) {
    profile_builder::MatrixShaper demo = {
        {0.3127, 0.3290, 1.0}, {{0.66, 0.32, 1.0}, {0.28, 0.63, 1.0}, {0.15, 0.05, 1.0}}, {1.9}};
    demo.deviceClass = cmsSigInputClass;
    demo.manufacturer = 0x51524E4C; // 'QRNL'
    demo.model = 0x51354E56;        // 'Q5NV'
    demo.description = "imagenh demo scanner";
    cmsHPROFILE profile = profile_builder::MatrixShaperProfile(demo);
    bool ok = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    return WriteChart(folder + "/scan.png") && WriteProfile(folder + "/demo-scanner.icc") ? 0 : 1;
}
