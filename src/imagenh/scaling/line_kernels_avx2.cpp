// The engine's line loops with AVX2, eight 32-bit values at a time. Only functions
// marked for AVX2 use it, so the rest of the library runs on any x86-64 processor.
#include "scaling/line_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define IMAGENH_VECTOR_TARGET __attribute__((target("avx2")))
#include "scaling/line_kernels_vector.h"

namespace {

struct Avx2 {
    using Type = __m256i;
    static constexpr size_t kLanes = 8;

    struct Divisor {
        IMAGENH_VECTOR_TARGET explicit Divisor(ExactDivisor d)
            : multiplier(_mm256_set1_epi64x(d.multiplier)), shift(_mm_cvtsi32_si128(static_cast<int>(d.shift))) {}
        __m256i multiplier;
        __m128i shift;
    };

    IMAGENH_VECTOR_TARGET static Type Load(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    IMAGENH_VECTOR_TARGET static void Store(uint32_t* p, Type v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    IMAGENH_VECTOR_TARGET static Type Set(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    IMAGENH_VECTOR_TARGET static Type Add(Type a, Type b) { return _mm256_add_epi32(a, b); }
    IMAGENH_VECTOR_TARGET static Type MulLow(Type a, Type b) { return _mm256_mullo_epi32(a, b); }

    // 32 x 32 -> 64-bit products of the even and the odd lanes, shifted; a multiplier of
    // 1 (a divisor of 2^shift) is the shift alone.
    template <bool ShiftOnly> IMAGENH_VECTOR_TARGET static Type Quotients(Type v, const Divisor& d) {
        if (ShiftOnly)
            return _mm256_srl_epi32(v, d.shift);
        const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(v, d.multiplier), d.shift);
        const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), d.multiplier), d.shift);
        return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    }

    // packus works within 128-bit lanes; the permute puts the groups of values back in order.
    IMAGENH_VECTOR_TARGET static void StoreBytes(BYTE* destination, Type a, Type b, Type c, Type d) {
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    IMAGENH_VECTOR_TARGET static void StoreWords(BYTE* destination, Type a, Type b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
};

const LineKernels kAvx2 = KernelsOf<Avx2>();

} // namespace

const LineKernels& Avx2LineKernels() { return kAvx2; }

#else

const LineKernels& Avx2LineKernels() { return PortableLineKernels(); }

#endif
