// The vertical kernels with SSE2, four 32-bit values at a time: the base of every
// x86-64 processor, for those without AVX2. SSE2 has no 32-bit low multiply and no
// unsigned 32-bit pack, so both are made from what it has.
#include "scaling/vertical_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "scaling/divisor_sse2.h"
#define IMAGENH_VECTOR_ISA "sse2"
#include "scaling/vertical_kernels_vector.h"

namespace {

struct Sse2 {
    using Type = __m128i;
    static constexpr size_t kLanes = 4;

    using Divisor = Sse2Divisor;

    IMAGENH_TARGET("sse2") static Type Load(const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    IMAGENH_TARGET("sse2") static void Store(uint32_t* p, Type v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    IMAGENH_TARGET("sse2") static Type Set(uint32_t value) {
        return _mm_set1_epi32(static_cast<int>(value));
    }
    IMAGENH_TARGET("sse2") static Type Add(Type a, Type b) { return _mm_add_epi32(a, b); }

    // The low halves of the even and the odd lanes' 64-bit products, interleaved again.
    IMAGENH_TARGET("sse2") static Type MulLow(Type a, Type b) {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }

    // Samples of 8 bits fit the signed 32-to-16-bit pack; 16-bit ones are packed offset
    // by 32768 and moved back.
    IMAGENH_TARGET("sse2")
    static void StoreBytes(BYTE* destination, Type a, Type b, Type c, Type d) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
    IMAGENH_TARGET("sse2") static void StoreWords(BYTE* destination, Type a, Type b) {
        const __m128i offset = _mm_set1_epi32(32768);
        const __m128i words = _mm_packs_epi32(_mm_sub_epi32(a, offset), _mm_sub_epi32(b, offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                         _mm_xor_si128(words, _mm_set1_epi16(-32768)));
    }
};

const VerticalKernels kSse2 = KernelsOf<Sse2>();

} // namespace

const VerticalKernels& Sse2VerticalKernels() {
    return kSse2;
}

#else

const VerticalKernels& Sse2VerticalKernels() {
    return PortableVerticalKernels();
}

#endif
