// A page converted to the kind of image the user asked for (--mode): colour, grey or line
// art (1-bit black and white).
#ifndef IMAGENH_TOOL_PAGE_MODE_H
#define IMAGENH_TOOL_PAGE_MODE_H

#include <string>

#include "page.h"

enum class PageMode { AsIs, Color, Gray, Lineart };

// The default --threshold: grey values from 128 up become white.
constexpr unsigned kDefaultThreshold = 128;

// Color: grey and 1-bit pages become RGB of the same values (1-bit as 8-bit samples).
// Gray: RGB becomes grey by Rec. 601 luma, in integers and rounded to nearest,
//   Y = (299 R + 587 G + 114 B + 500) / 1000, at the page's sample width; 1-bit becomes 0/255.
// Lineart: the grey value, 8-bit or 16-bit (compared with threshold * 257), is white when it
//   is at or above `threshold` (1 to 255), black below; 1-bit pages stay as they are.
// Pages already of the mode's kind, and every page for AsIs, are left alone.
bool ConvertPage(Page& page, PageMode mode, unsigned threshold, std::string& why);

#endif
