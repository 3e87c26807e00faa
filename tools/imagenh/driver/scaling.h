// Scaling pages through the library's Scale, and the sizes the scale options ask for.
#ifndef IMAGENH_TOOL_SCALING_H
#define IMAGENH_TOOL_SCALING_H

#include <string>

#include "image/page.h"
#include "imagenh.h"

// --size WxH (either side may be left out to keep the aspect ratio), --percent P or
// --dpi [FROM:]TO (without FROM, from the file's own resolution; fromDpi is then 0). At most one is
// given; none leaves pages as they are.
struct ScaleOptions {
    enum class Kind { None, Size, Percent, Dpi } kind = Kind::None;
    uint32_t width = 0, height = 0; // Size; 0 for a side that follows the other
    double percent = 0;             // Percent
    double fromDpi = 0, toDpi = 0;  // Dpi
};

// Parses the value of one option into `options`; false with `why` for a malformed value.
bool ParseSizeOption(const std::string& value, ScaleOptions& options, std::string& why);
bool ParsePercentOption(const std::string& value, ScaleOptions& options, std::string& why);
bool ParseDpiOption(const std::string& value, ScaleOptions& options, std::string& why);

// The new size and resolution of a page. Resolution follows the scaling; --dpi sets it.
// `warning` tells of a FROM that disagrees with the file.
struct ScaleTarget {
    uint32_t width = 0, height = 0;
    double xResolution = 0, yResolution = 0;
    bool resolutionUnitless = false;
    std::string warning;
};
bool ComputeTarget(const ScaleOptions& options, const Page& page, ScaleTarget& target,
                   std::string& why);

// A resolution for messages: "300", "72.5".
std::string DpiText(double dpi);

// Scales the page in place through `engine`; on failure the page is unchanged, or has lost
// its pixels when there was no memory for the scaled ones.
bool ScalePage(CSImageEnhance* engine, Page& page, const ScaleTarget& target, std::string& why);

#endif
