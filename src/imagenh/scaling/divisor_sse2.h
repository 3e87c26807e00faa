// The exact divisor of divisor.h on SSE2 lanes, for the files whose functions are marked
// for SSE2.
#ifndef IMAGENH_SCALING_DIVISOR_SSE2_H
#define IMAGENH_SCALING_DIVISOR_SSE2_H

#include <emmintrin.h>

#include "scaling/divisor.h"
#include "scaling/target.h"

struct Sse2Divisor {
    IMAGENH_TARGET("sse2")
    explicit Sse2Divisor(ExactDivisor d)
        : multiplier(_mm_set1_epi64x(d.multiplier)),
          shift(_mm_cvtsi32_si128(static_cast<int>(d.shift))) {}
    __m128i multiplier;
    __m128i shift;
};

// Four quotients, as for AVX2: each is below 2^32, so the odd lanes' results join by an or.
template <bool ShiftOnly>
IMAGENH_TARGET("sse2")
inline __m128i Quotients(__m128i v, const Sse2Divisor& d) {
    if (ShiftOnly)
        return _mm_srl_epi32(v, d.shift);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(v, d.multiplier), d.shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), d.multiplier), d.shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

#endif
