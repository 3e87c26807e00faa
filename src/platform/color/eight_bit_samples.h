// Colours whose samples all come from 8-bit ones: shifted left by 8, as the library
// widens them, or times 257, as replicated bytes.
#ifndef IMAGENH_PLATFORM_EIGHT_BIT_SAMPLES_H
#define IMAGENH_PLATFORM_EIGHT_BIT_SAMPLES_H

#include <cstdint>

#include "win32.h"

namespace platform {

// 0 shifted, 1 times 257, -1 neither; black is both, and taken as shifted.
inline int WideningOf(const RGBCOLOR& colour) {
    uint32_t red = colour.red, green = colour.green, blue = colour.blue;
    if (((red | green | blue) & 0xFF) == 0)
        return 0;
    if ((((red ^ (red >> 8)) | (green ^ (green >> 8)) | (blue ^ (blue >> 8))) & 0xFF) == 0)
        return 1;
    return -1;
}

} // namespace platform

#endif
