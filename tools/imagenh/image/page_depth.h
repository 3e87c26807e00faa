// A grey or RGB page made 8 or 16 bits per sample (--depth), for formats and tools that
// take only one of them.
#ifndef IMAGENH_TOOL_PAGE_DEPTH_H
#define IMAGENH_TOOL_PAGE_DEPTH_H

#include <string>

#include "page.h"

// 16 to 8 bits rounds to nearest, v8 = (v16 * 255 + 32767) / 65535; 8 to 16 is exact,
// v16 = v8 * 257, so that 8 bits go to 16 and back unchanged. 1-bit pages, and pages
// already at `sampleBits`, are left alone.
bool ConvertDepth(Page& page, unsigned sampleBits, std::string& why);

#endif
