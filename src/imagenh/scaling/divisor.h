// Division by a constant as a multiply and a shift. The engine's dividends are weighted
// sums whose weights add up to the divisor, so none exceeds the largest sample times the
// divisor; for every dividend up to that bound the product gives the true quotient.
// Two widths share one search and one proof (divisor.cpp): a 32-bit multiplier for the
// engine's 32-bit values and a 16-bit one for the box shrink's 16-bit sums. The vector
// forms are in divisor_sse2.h and divisor_avx2.h.
#ifndef IMAGENH_SCALING_DIVISOR_H
#define IMAGENH_SCALING_DIVISOR_H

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

// Division of a 16-bit sum: (sum * multiplier) >> (16 + shift), the form of a 16-bit
// lane's high product.
struct SmallDivisor {
    uint16_t multiplier;
    uint16_t shift;
};

// As MakeExactDivisor, with a multiplier below 2^16 and a shift of at least 16.
bool MakeSmallDivisor(uint32_t divisor, uint32_t largestDividend, SmallDivisor* small);

inline uint32_t DivideSmall(uint32_t sum, SmallDivisor d) {
    return ((sum * d.multiplier) >> 16) >> d.shift;
}

// A divisor of 2^p has the multiplier 2^(16 - p) and shift 0: a plain shift by p.
inline bool IsPowerOfTwo(SmallDivisor d) {
    return d.shift == 0 && (d.multiplier & (d.multiplier - 1)) == 0;
}

// The plain truncating division, for divisors without a multiplier; 65536 is a shift,
// which gives the same quotient.
template <typename Value> Value DivideTruncating(Value value, uint32_t divisor) {
    return divisor == 65536u ? value >> 16 : value / divisor;
}

#endif
