/*
 * Reads the scale options, works out the size and resolution a page should get, and has the
 * library resize it. A parser sets the kind only once its whole value is accepted; ComputeTarget
 * turns that kind into a factor for each axis, rounds the sides and checks them against the size
 * and memory limits. ScalePage does not repeat those checks, so it needs a target that
 * ComputeTarget accepted for the same page.
 */
#include "scaling.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "driver_image.h"
#include "io/memory_limit.h"
#include "scaled_side.h"

namespace {

// The whole text must be one number: strtod stops at the first character it cannot use, so "50x"
// fails at the x. It also reads "inf" and "nan", which isfinite refuses. value is overwritten even
// when the result is false.
bool ParsePositive(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value > 0;
}

bool ParseSide(const std::string& text, uint32_t& value) {
    // Digits only, because strtoull would take "-5" and wrap it to a huge number. Ten digits at
    // most cannot overflow 64 bits, so the range test below sees the true number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10)
        return false;
    unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    if (number == 0 || number > 0x7fffffff)
        return false;
    value = uint32_t(number);
    return true;
}

// Far above any scanner's, and well within what every output format can store.
constexpr double kHighestDpi = 1000000;

bool ParseResolution(const std::string& text, double& value) {
    return ParsePositive(text, value) && value >= 1 && value <= kHighestDpi;
}

void SetResolution(Page& page, const ScaleTarget& target) {
    page.xResolution = target.xResolution;
    page.yResolution = target.yResolution;
    page.resolutionUnitless = target.resolutionUnitless;
}

// The tolerance is a thousandth of b: against 300, a value of 300.2 agrees and 300.5 differs.
bool Differs(double a, double b) {
    return std::fabs(a - b) > 0.001 * b;
}

// --dpi TO scales from the file's own resolution; FROM:TO from FROM, which should agree with
// the file's resolution when it has one.
bool DpiFactors(const ScaleOptions& options, const Page& page, double& xFactor, double& yFactor,
                std::string& warning, std::string& why) {
    bool known = page.xResolution > 0 && page.yResolution > 0 && !page.resolutionUnitless;
    // 0 can stand for "no FROM" because ParseResolution accepts nothing below 1.
    if (options.fromDpi == 0) {
        if (!known) {
            why = "the file gives no resolution in dots per inch; give --dpi FROM:TO";
            return false;
        }
        // Each axis has its own factor, so a 600x300 dpi page brought to 300 is halved in width,
        // keeps its height and ends with square pixels.
        xFactor = options.toDpi / page.xResolution;
        yFactor = options.toDpi / page.yResolution;
        return true;
    }
    // With FROM, both axes share one factor and the file's resolution serves only for the warning,
    // which does not stop the scaling.
    xFactor = yFactor = options.toDpi / options.fromDpi;
    if (known &&
        (Differs(page.xResolution, options.fromDpi) || Differs(page.yResolution, options.fromDpi)))
        warning =
            "--dpi gives " + DpiText(options.fromDpi) + " dpi but the file says " +
            DpiText(page.xResolution) +
            (Differs(page.yResolution, page.xResolution) ? "x" + DpiText(page.yResolution) : "") +
            " dpi; scaled from " + DpiText(options.fromDpi);
    return true;
}

} // namespace

bool ParseSizeOption(const std::string& value, ScaleOptions& options, std::string& why) {
    // Splits at the first x, so "1275x" gives "1275" and an empty height. An empty side is not
    // written and stays 0 in fresh options, which ComputeTarget reads as following the other. A
    // second x lands in the height, where ParseSide refuses it.
    size_t x = value.find_first_of("xX");
    std::string width = value.substr(0, x);
    std::string height = x == std::string::npos ? "" : value.substr(x + 1);
    bool ok = x != std::string::npos && (!width.empty() || !height.empty()) &&
              (width.empty() || ParseSide(width, options.width)) &&
              (height.empty() || ParseSide(height, options.height));
    if (!ok) {
        why = "--size wants WIDTHxHEIGHT in pixels (for example 1275x1650, or 1275x to keep the "
              "aspect ratio), not '" +
              value + "'";
        return false;
    }
    options.kind = ScaleOptions::Kind::Size;
    return true;
}

bool ParsePercentOption(const std::string& value, ScaleOptions& options, std::string& why) {
    std::string number =
        !value.empty() && value.back() == '%' ? value.substr(0, value.size() - 1) : value;
    if (!ParsePositive(number, options.percent)) {
        why = "--percent wants a positive number (for example 50), not '" + value + "'";
        return false;
    }
    options.kind = ScaleOptions::Kind::Percent;
    return true;
}

bool ParseDpiOption(const std::string& value, ScaleOptions& options, std::string& why) {
    size_t colon = value.find(':');
    options.fromDpi = 0;
    bool ok = colon == std::string::npos
                  ? ParseResolution(value, options.toDpi)
                  : ParseResolution(value.substr(0, colon), options.fromDpi) &&
                        ParseResolution(value.substr(colon + 1), options.toDpi);
    if (!ok) {
        why = "--dpi wants [FROM:]TO in dots per inch, each from 1 to " + DpiText(kHighestDpi) +
              " (for example 600:300, or 300 to scale from the file's resolution), not '" + value +
              "'";
        return false;
    }
    options.kind = ScaleOptions::Kind::Dpi;
    return true;
}

// The two fixed decimals put a point in the text that stops the stripping of zeros: "300.00"
// becomes "300." and then "300", and "72.50" becomes "72.5". Stripping a bare "300" would leave
// "3".
std::string DpiText(double dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", dpi);
    std::string result = text;
    result.erase(result.find_last_not_of('0') + 1);
    if (result.back() == '.')
        result.pop_back();
    return result;
}

bool ComputeTarget(const ScaleOptions& options, const Page& page, ScaleTarget& target,
                   std::string& why) {
    double xFactor = 1, yFactor = 1;
    switch (options.kind) {
    case ScaleOptions::Kind::None:
        break;
    case ScaleOptions::Kind::Size:
        // A side left at 0 borrows the other's factor: 1275x on a 2550x3300 page gives 0.5 for
        // both axes and a height of 1650. At least one side must be set, and the page's own sides
        // must not be 0.
        xFactor = options.width ? double(options.width) / page.width
                                : double(options.height) / page.height;
        yFactor = options.height ? double(options.height) / page.height : xFactor;
        break;
    case ScaleOptions::Kind::Percent:
        xFactor = yFactor = options.percent / 100;
        break;
    case ScaleOptions::Kind::Dpi:
        if (!DpiFactors(options, page, xFactor, yFactor, target.warning, why))
            return false;
        break;
    }
    bool fits = ScaledSide(page.width, xFactor, target.width) &&
                ScaledSide(page.height, yFactor, target.height);
    // Sides that were asked for are taken as typed, so floating-point rounding cannot shift them;
    // only the side that follows keeps its computed value.
    if (options.kind == ScaleOptions::Kind::Size) {
        target.width = options.width ? options.width : target.width;
        target.height = options.height ? options.height : target.height;
    }
    // When a side did not fit, target may be only partly filled, so fits is tested first and the
    // size check is skipped.
    if (!fits || !PageSizeAcceptable(target.width, target.height, page.bitsPerPixel, why)) {
        why = "cannot scale to that size: " + (fits ? why : std::string("too large"));
        return false;
    }
    // The page and its scaled copy are held together while the library scales.
    const uint64_t scaledBytes = LineStride(target.width, page.bitsPerPixel) * target.height;
    if (!WithinMemoryLimit(page.pixels.size() + scaledBytes,
                           "scaling to " + std::to_string(target.width) + "x" +
                               std::to_string(target.height),
                           why))
        return false;
    if (options.kind == ScaleOptions::Kind::Dpi) {
        target.xResolution = target.yResolution = options.toDpi;
        target.resolutionUnitless = false;
    } else {
        target.resolutionUnitless = page.resolutionUnitless;
        // Uses the rounded sides rather than the factors, so the printed size stays the same: 101
        // pixels at 300 dpi and 50 percent become 51 pixels at about 151.5 dpi. An unknown
        // resolution of 0 stays 0.
        target.xResolution = page.xResolution * target.width / page.width;
        target.yResolution = page.yResolution * target.height / page.height;
    }
    return true;
}

bool ScalePage(CSImageEnhance* engine, Page& page, const ScaleTarget& target, std::string& why) {
    // The library sums a line of 16-bit samples in 32 bits, which limits a width shrink to
    // 65536 source pixels (16777216 for 8-bit samples); it would only answer "failed".
    uint32_t limit = page.bitsPerPixel % 16 == 0 ? 65536 : 16777216;
    // The largest allowed line just fits: 65536 samples of 65535 sum to 4294901760, below 2 to the
    // 32nd. Only a narrower target is refused; a wider page may still change its height alone.
    if (target.width < page.width && page.width > limit) {
        why = "cannot shrink the width of " + ADepth(page.bitsPerPixel) + " image wider than " +
              std::to_string(limit) + " pixels";
        return false;
    }
    // The resolution can change though the pixels do not: --dpi 300:300 on a page marked 600 has
    // factor 1 and only marks it 300.
    if (target.width == page.width && target.height == page.height) {
        SetResolution(page, target);
        return true;
    }
    DriverImage record(page);
    LONG result = engine->Scale(&record, target.width, target.height);
    bool copied = !record.CopyFailed();
    // Release is called whether or not the scaling worked, and CopyFailed is read before it. The
    // new resolution is set only after both checks pass.
    record.Release(page);
    if (result != 0 || !copied) {
        why = "the library could not scale the image (not enough memory?)";
        return false;
    }
    SetResolution(page, target);
    return true;
}
