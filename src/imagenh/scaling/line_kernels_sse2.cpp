// The engine's line loops with SSE2, four 32-bit values at a time: the base of every
// x86-64 processor, for those without AVX2. SSE2 has no 32-bit low multiply and no
// unsigned 32-bit pack, so both are made from what it has.
#include "scaling/line_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#define IMAGENH_VECTOR_TARGET __attribute__((target("sse2")))
#include "scaling/line_kernels_vector.h"

namespace {

struct Sse2 {
    using Type = __m128i;
    static constexpr size_t kLanes = 4;

    struct Divisor {
        IMAGENH_VECTOR_TARGET explicit Divisor(ExactDivisor d)
            : multiplier(_mm_set1_epi64x(d.multiplier)), shift(_mm_cvtsi32_si128(static_cast<int>(d.shift))) {}
        __m128i multiplier;
        __m128i shift;
    };

    IMAGENH_VECTOR_TARGET static Type Load(const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    IMAGENH_VECTOR_TARGET static void Store(uint32_t* p, Type v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    IMAGENH_VECTOR_TARGET static Type Set(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    IMAGENH_VECTOR_TARGET static Type Add(Type a, Type b) { return _mm_add_epi32(a, b); }

    // The low halves of the even and the odd lanes' 64-bit products, interleaved again.
    IMAGENH_VECTOR_TARGET static Type MulLow(Type a, Type b) {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }

    // As for AVX2: each quotient is below 2^32, so the odd lanes' results join by an or.
    template <bool ShiftOnly> IMAGENH_VECTOR_TARGET static Type Quotients(Type v, const Divisor& d) {
        if (ShiftOnly)
            return _mm_srl_epi32(v, d.shift);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(v, d.multiplier), d.shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), d.multiplier), d.shift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }

    // Samples of 8 bits fit the signed 32-to-16-bit pack; 16-bit ones are packed offset
    // by 32768 and moved back.
    IMAGENH_VECTOR_TARGET static void StoreBytes(BYTE* destination, Type a, Type b, Type c, Type d) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
    IMAGENH_VECTOR_TARGET static void StoreWords(BYTE* destination, Type a, Type b) {
        const __m128i offset = _mm_set1_epi32(32768);
        const __m128i words = _mm_packs_epi32(_mm_sub_epi32(a, offset), _mm_sub_epi32(b, offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_xor_si128(words, _mm_set1_epi16(-32768)));
    }
};

const LineKernels kSse2 = KernelsOf<Sse2>();

} // namespace

const LineKernels& Sse2LineKernels() { return kSse2; }

#else

const LineKernels& Sse2LineKernels() { return PortableLineKernels(); }

#endif
