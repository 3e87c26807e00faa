// The engine's line loops with AVX2, eight 32-bit values at a time; the few values
// after the last full vector take the same arithmetic one by one. Only functions
// marked for AVX2 use it, so the rest of the library runs on any x86-64 processor.
#include "scaling/line_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#define IMAGENH_AVX2 __attribute__((target("avx2")))

namespace {

// Scalar forms for the tails, local so that no AVX2 copy of a shared inline leaks out.
inline uint32_t Quotient(uint32_t value, ExactDivisor d) {
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * d.multiplier) >> d.shift);
}

IMAGENH_AVX2 inline __m256i Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

IMAGENH_AVX2 inline void Store(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight quotients: 32 x 32 -> 64-bit products of the even and the odd lanes, shifted;
// a multiplier of 1 (a divisor of 2^shift) is the shift alone.
template <bool ShiftOnly>
IMAGENH_AVX2 inline __m256i Quotients(__m256i v, __m256i multiplier, __m128i shift) {
    if (ShiftOnly)
        return _mm256_srl_epi32(v, shift);
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(v, multiplier), shift);
    const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), multiplier), shift);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

IMAGENH_AVX2 void StartSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weight));
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
        Store(sum + k, _mm256_mullo_epi32(Load(line + k), w));
    for (; k < count; ++k)
        sum[k] = weight * line[k];
}

IMAGENH_AVX2 void AddToSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weight));
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
        Store(sum + k, _mm256_add_epi32(Load(sum + k), _mm256_mullo_epi32(Load(line + k), w)));
    for (; k < count; ++k)
        sum[k] += weight * line[k];
}

template <bool ShiftOnly>
IMAGENH_AVX2 void DivideBy(uint32_t* values, size_t count, ExactDivisor divisor) {
    const __m256i m = _mm256_set1_epi64x(divisor.multiplier);
    const __m128i s = _mm_cvtsi32_si128(static_cast<int>(divisor.shift));
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
        Store(values + k, Quotients<ShiftOnly>(Load(values + k), m, s));
    for (; k < count; ++k)
        values[k] = Quotient(values[k], divisor);
}

void Divide(uint32_t* values, size_t count, ExactDivisor divisor) {
    if (divisor.multiplier == 1)
        DivideBy<true>(values, count, divisor);
    else
        DivideBy<false>(values, count, divisor);
}

// The weighted pair of one vector; a line whose weight is 0 is not read.
template <bool Left, bool Right> struct PairSum {
    IMAGENH_AVX2 static __m256i Vector(const uint32_t* older, __m256i lw, const uint32_t* newer,
                                       __m256i rw, size_t k) {
        __m256i sum = _mm256_setzero_si256();
        if (Left)
            sum = _mm256_mullo_epi32(Load(older + k), lw);
        if (Right)
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(Load(newer + k), rw));
        return sum;
    }
    static uint32_t Scalar(const uint32_t* older, uint32_t lw, const uint32_t* newer, uint32_t rw,
                           size_t k) {
        return (Left ? lw * older[k] : 0) + (Right ? rw * newer[k] : 0);
    }
};

template <bool Left, bool Right, bool ShiftOnly>
IMAGENH_AVX2 void StoreBytes(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                             const uint32_t* newer, uint32_t rightWeight, size_t count,
                             ExactDivisor divisor) {
    using Pair = PairSum<Left, Right>;
    const __m256i lw = _mm256_set1_epi32(static_cast<int>(leftWeight));
    const __m256i rw = _mm256_set1_epi32(static_cast<int>(rightWeight));
    const __m256i m = _mm256_set1_epi64x(divisor.multiplier);
    const __m128i s = _mm_cvtsi32_si128(static_cast<int>(divisor.shift));
    // packus works within 128-bit lanes; this puts the four groups of eight back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        __m256i a = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k), m, s);
        __m256i b = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k + 8), m, s);
        __m256i c = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k + 16), m, s);
        __m256i d = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k + 24), m, s);
        __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    for (; k < count; ++k)
        destination[k] =
            static_cast<BYTE>(Quotient(Pair::Scalar(older, leftWeight, newer, rightWeight, k), divisor));
}

template <bool Left, bool Right, bool ShiftOnly>
IMAGENH_AVX2 void StoreWords(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                             const uint32_t* newer, uint32_t rightWeight, size_t count,
                             ExactDivisor divisor) {
    using Pair = PairSum<Left, Right>;
    const __m256i lw = _mm256_set1_epi32(static_cast<int>(leftWeight));
    const __m256i rw = _mm256_set1_epi32(static_cast<int>(rightWeight));
    const __m256i m = _mm256_set1_epi64x(divisor.multiplier);
    const __m128i s = _mm_cvtsi32_si128(static_cast<int>(divisor.shift));
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m256i a = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k), m, s);
        __m256i b = Quotients<ShiftOnly>(Pair::Vector(older, lw, newer, rw, k + 8), m, s);
        __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 2 * k), words);
    }
    for (; k < count; ++k) {
        const uint16_t sample = static_cast<uint16_t>(
            Quotient(Pair::Scalar(older, leftWeight, newer, rightWeight, k), divisor));
        std::memcpy(destination + 2 * k, &sample, sizeof sample);
    }
}

// One entry per pair of weights that are zero or not, and per kind of divisor.
template <template <bool, bool, bool> class Kernel, bool ShiftOnly>
void StoreByWeights(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                    const uint32_t* newer, uint32_t rightWeight, size_t count, ExactDivisor divisor) {
    if (leftWeight != 0 && rightWeight != 0)
        Kernel<true, true, ShiftOnly>::Run(destination, older, leftWeight, newer, rightWeight, count, divisor);
    else if (leftWeight != 0)
        Kernel<true, false, ShiftOnly>::Run(destination, older, leftWeight, newer, rightWeight, count, divisor);
    else
        Kernel<false, true, ShiftOnly>::Run(destination, older, leftWeight, newer, rightWeight, count, divisor);
}

template <template <bool, bool, bool> class Kernel>
void StoreBy(BYTE* destination, const uint32_t* older, uint32_t leftWeight, const uint32_t* newer,
             uint32_t rightWeight, size_t count, ExactDivisor divisor) {
    if (divisor.multiplier == 1)
        StoreByWeights<Kernel, true>(destination, older, leftWeight, newer, rightWeight, count, divisor);
    else
        StoreByWeights<Kernel, false>(destination, older, leftWeight, newer, rightWeight, count, divisor);
}

template <bool Left, bool Right, bool ShiftOnly> struct BytesKernel {
    static void Run(BYTE* d, const uint32_t* o, uint32_t lw, const uint32_t* n, uint32_t rw,
                    size_t count, ExactDivisor divisor) {
        StoreBytes<Left, Right, ShiftOnly>(d, o, lw, n, rw, count, divisor);
    }
};

template <bool Left, bool Right, bool ShiftOnly> struct WordsKernel {
    static void Run(BYTE* d, const uint32_t* o, uint32_t lw, const uint32_t* n, uint32_t rw,
                    size_t count, ExactDivisor divisor) {
        StoreWords<Left, Right, ShiftOnly>(d, o, lw, n, rw, count, divisor);
    }
};

const LineKernels kAvx2 = {StartSum, AddToSum, Divide, StoreBy<BytesKernel>, StoreBy<WordsKernel>};

} // namespace

const LineKernels& Avx2LineKernels() { return kAvx2; }

#else

const LineKernels& Avx2LineKernels() { return PortableLineKernels(); }

#endif
