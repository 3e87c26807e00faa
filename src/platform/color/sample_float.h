// How LittleCMS takes a 16-bit sample into a float: the sample divided by 65535, in
// float. The product by the reciprocal, in double and then rounded to float, is that
// same float for every sample, and quicker than the division: its error is below 2^-51
// of the value, while a fraction of odd denominator 65535 lies no nearer than 1/65535 of
// half a float's step (about 2^-41 of the value) to halfway between two floats, so both
// round the same way.
#ifndef IMAGENH_PLATFORM_SAMPLE_FLOAT_H
#define IMAGENH_PLATFORM_SAMPLE_FLOAT_H

#include "win32.h"

namespace platform {

inline float SampleFloat(WORD sample) {
    return static_cast<float>(double(sample) * (1.0 / 65535.0));
}

} // namespace platform

#endif
