// How a pipeline's float output becomes a 16-bit sample: to the nearest word, halves
// up, except that the value is first rounded to 1/65536 (halves to even), so that a
// value within 2^-17 below a half rounds up with it.
#ifndef IMAGENH_PLATFORM_WORD_ROUNDING_H
#define IMAGENH_PLATFORM_WORD_ROUNDING_H

#include <cmath>

#include "win32.h"

namespace platform {

// `scaled` is the sample times 65535.
inline WORD RoundedWord(double scaled) {
    double value = scaled + 0.5;
    if (value <= 0)
        return 0;
    if (value >= 65535.0)
        return 0xFFFF;
    // Centred on zero so that the 16.16 fixed-point value fits 32 bits.
    return static_cast<WORD>((std::llrint((value - 32767.0) * 65536.0) >> 16) + 32767);
}

} // namespace platform

#endif
