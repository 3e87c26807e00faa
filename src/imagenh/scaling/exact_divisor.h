// Division by a constant as a multiply and a shift. The engine's dividends are weighted
// sums whose weights add up to the divisor, so none exceeds the largest sample times the
// divisor; for every dividend up to that bound the product gives the true quotient.
#ifndef IMAGENH_SCALING_EXACT_DIVISOR_H
#define IMAGENH_SCALING_EXACT_DIVISOR_H

#include <cstdint>

struct ExactDivisor {
    uint32_t multiplier; // below 2^32, so that a 32 x 32-bit product holds it
    uint32_t shift;      // 0 ... 63
};

// Finds a multiplier and shift that divide every value 0 ... largestDividend exactly by
// `divisor` (at least 1); false when none fits in 32 bits (the caller then divides).
bool MakeExactDivisor(uint32_t divisor, uint64_t largestDividend, ExactDivisor* exact);

inline uint32_t DivideExact(uint32_t value, ExactDivisor d) {
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * d.multiplier) >> d.shift);
}

#endif
