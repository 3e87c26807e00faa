// The vertical kernels with AVX2, eight 32-bit values at a time. Only functions marked
// for AVX2 use it, so the rest of the library runs on any x86-64 processor.
#include "scaling/vertical_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "scaling/divisor_avx2.h"
#define IMAGENH_VECTOR_ISA "avx2"
#include "scaling/vertical_kernels_vector.h"

namespace {

struct Avx2 {
    using Type = __m256i;
    static constexpr size_t kLanes = 8;

    using Divisor = Avx2Divisor;

    IMAGENH_TARGET("avx2") static Type Load(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    IMAGENH_TARGET("avx2") static void Store(uint32_t* p, Type v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    IMAGENH_TARGET("avx2") static Type Set(uint32_t value) {
        return _mm256_set1_epi32(static_cast<int>(value));
    }
    IMAGENH_TARGET("avx2") static Type Add(Type a, Type b) { return _mm256_add_epi32(a, b); }
    IMAGENH_TARGET("avx2") static Type MulLow(Type a, Type b) { return _mm256_mullo_epi32(a, b); }

    // packus works within 128-bit lanes; the permute puts the groups of values back in order.
    IMAGENH_TARGET("avx2")
    static void StoreBytes(BYTE* destination, Type a, Type b, Type c, Type d) {
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(destination),
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    IMAGENH_TARGET("avx2") static void StoreWords(BYTE* destination, Type a, Type b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
};

const VerticalKernels kAvx2 = KernelsOf<Avx2>();

} // namespace

const VerticalKernels& Avx2VerticalKernels() {
    return kAvx2;
}

#else

const VerticalKernels& Avx2VerticalKernels() {
    return PortableVerticalKernels();
}

#endif
