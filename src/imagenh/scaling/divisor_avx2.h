// The divisors of divisor.h on AVX2 lanes, for the files whose functions are marked for
// AVX2.
#ifndef IMAGENH_SCALING_DIVISOR_AVX2_H
#define IMAGENH_SCALING_DIVISOR_AVX2_H

#include <immintrin.h>

#include "scaling/divisor.h"
#include "scaling/target.h"

struct Avx2Divisor {
    IMAGENH_TARGET("avx2")
    explicit Avx2Divisor(ExactDivisor d)
        : multiplier(_mm256_set1_epi64x(d.multiplier)),
          shift(_mm_cvtsi32_si128(static_cast<int>(d.shift))) {}
    __m256i multiplier;
    __m128i shift;
};

// Eight quotients: 32 x 32 -> 64-bit products of the even and the odd lanes, shifted;
// each is below 2^32, so the odd ones move back up into place. A multiplier of 1 (a
// divisor of 2^shift) is the shift alone.
template <bool ShiftOnly>
IMAGENH_TARGET("avx2")
inline __m256i Quotients(__m256i v, const Avx2Divisor& d) {
    if (ShiftOnly)
        return _mm256_srl_epi32(v, d.shift);
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(v, d.multiplier), d.shift);
    const __m256i odd =
        _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), d.multiplier), d.shift);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Sixteen quotients of 16-bit sums; a power of two (IsPowerOfTwo) is the shift alone.
template <bool PowerOfTwo>
IMAGENH_TARGET("avx2")
inline __m256i SmallQuotients(__m256i sums, SmallDivisor d) {
    if (PowerOfTwo)
        return _mm256_srl_epi16(sums, _mm_cvtsi32_si128(16 - __builtin_ctz(d.multiplier)));
    const __m256i q = _mm256_mulhi_epu16(sums, _mm256_set1_epi16(static_cast<short>(d.multiplier)));
    return _mm256_srl_epi16(q, _mm_cvtsi32_si128(d.shift));
}

#endif
