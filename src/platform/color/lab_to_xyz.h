// Lab to XYZ in the operations of LittleCMS's own conversion (CIE's inverse function
// relative to D50), on the float encodings its stage takes and gives: every float is
// the one it gives.
#ifndef IMAGENH_PLATFORM_LAB_TO_XYZ_H
#define IMAGENH_PLATFORM_LAB_TO_XYZ_H

#include <lcms2.h>

namespace platform {

// CIE's inverse of its Lab function: the cube above 24/116, the line below. (A choice
// without a branch, both sides computed, is slower: the branch is seldom mispredicted.)
inline double InverseLabFunction(double t) {
    if (t <= 24.0 / 116.0)
        return (108.0 / 841.0) * (t - 16.0 / 116.0);
    return t * t * t;
}

// The encoding's largest XYZ (1 + 32767/32768 is 1).
constexpr double kMostXyz = 1.0 + 32767.0 / 32768.0;

// A white-scaled XYZ in the float encoding, as LittleCMS divides it by the largest and
// narrows the double to a float, but by a product with the reciprocal. The product lies
// within 2^-52 of the exact quotient, relatively, and the division's double within
// 2^-53 of it, so both lie between the product less and plus 2^-49 of itself (those
// bounds' own rounding included). Narrowing keeps the order: when the bounds narrow to
// one float, so does the division's double. Otherwise (about one value in 2^24) the
// division is made.
inline float XyzEncoded(double scaled) {
    double product = scaled * (1.0 / kMostXyz);
    float low = static_cast<float>(product * (1.0 - 0x1p-49)),
          high = static_cast<float>(product * (1.0 + 0x1p-49));
    if (low == high)
        return low;
    return static_cast<float>(scaled / kMostXyz);
}

// From the float encodings of Lab (L in 0..1 for 0..100, a and b in 0..1 for -128..127)
// to that of XYZ, relative to D50 as LittleCMS's conversion is.
inline void LabToXyz(float floats[3]) {
    double lightness = floats[0] * 100.0, a = floats[1] * 255.0 - 128.0,
           b = floats[2] * 255.0 - 128.0;
    double y = (lightness + 16.0) / 116.0;
    double x = y + 0.002 * a, z = y - 0.005 * b;
    floats[0] = XyzEncoded(InverseLabFunction(x) * cmsD50X);
    floats[1] = XyzEncoded(InverseLabFunction(y) * cmsD50Y);
    floats[2] = XyzEncoded(InverseLabFunction(z) * cmsD50Z);
}

} // namespace platform

#endif
