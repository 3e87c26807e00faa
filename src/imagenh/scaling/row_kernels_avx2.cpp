// Colour rows with AVX2, one destination pixel per step: its source pixels' three
// samples are widened to 32-bit lanes and weighted together. (Grey rows stay with the
// portable pass: gathering their pixels costs more than it saves.)
#include "scaling/row_kernels.h"

#include "scaling/line_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#define IMAGENH_AVX2 __attribute__((target("avx2")))

namespace {

IMAGENH_AVX2 size_t GrowRgb24(const int32_t* table, const int32_t* groups, size_t dstWidth,
                              size_t srcWidth, const BYTE* source, uint32_t* values) {
    size_t k = 0;
    // Each pixel reads four bytes from each of S[g - 1] and S[g] and writes four values;
    // the fourth value is overwritten by the next pixel, so the last pixel is left over.
    for (; k + 1 < dstWidth && static_cast<size_t>(groups[k]) + 1 < srcWidth; ++k) {
        const size_t g = static_cast<size_t>(groups[k]);
        const int32_t* pair = table + 2 * k + g + 1;
        uint32_t a, b;
        std::memcpy(&a, source + 3 * (g - 1), 4);
        std::memcpy(&b, source + 3 * g, 4);
        const __m128i left = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(a)));
        const __m128i right = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(b)));
        const __m128i v = _mm_add_epi32(_mm_mullo_epi32(left, _mm_set1_epi32(pair[0])),
                                        _mm_mullo_epi32(right, _mm_set1_epi32(pair[1])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 3 * k), v);
    }
    return k;
}

// The samples of one colour pixel widened to 32-bit lanes (the fourth lane belongs to the
// next pixel and is not used).
template <typename Sample> IMAGENH_AVX2 inline __m128i LoadPixel(const BYTE* pixel);

template <> IMAGENH_AVX2 inline __m128i LoadPixel<uint8_t>(const BYTE* pixel) {
    uint32_t bytes;
    std::memcpy(&bytes, pixel, 4);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(bytes)));
}

template <> IMAGENH_AVX2 inline __m128i LoadPixel<uint16_t>(const BYTE* pixel) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)));
}

// One colour pixel per step; it reads a fourth sample after each pixel and writes a
// fourth value, so it stops before the spans that touch the line's last source pixel
// and before the last destination pixel.
template <typename Sample>
IMAGENH_AVX2 size_t ShrinkRgb(const int32_t* spans, size_t dstWidth, size_t srcWidth,
                              const BYTE* source, uint32_t* values) {
    const int fullWeight = static_cast<int>(dstWidth);
    constexpr size_t pixelBytes = 3 * sizeof(Sample);
    size_t i = 0;
    for (; i + 1 < dstWidth; ++i) {
        const int32_t* span = spans + 4 * i;
        const size_t first = static_cast<size_t>(span[0]);
        const size_t full = static_cast<size_t>(span[2]);
        if (first + full + 2 >= srcWidth)
            break;
        const BYTE* pixel = source + first * pixelBytes;
        const __m128i v = _mm_add_epi32(
            _mm_add_epi32(_mm_mullo_epi32(LoadPixel<Sample>(pixel), _mm_set1_epi32(span[1])),
                          _mm_mullo_epi32(LoadPixel<Sample>(pixel + pixelBytes),
                                          _mm_set1_epi32(span[2] * fullWeight))),
            _mm_mullo_epi32(LoadPixel<Sample>(pixel + (full + 1) * pixelBytes),
                            _mm_set1_epi32(span[3])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 3 * i), v);
    }
    return i;
}

const RowKernels kAvx2 = {GrowRgb24, {{nullptr, ShrinkRgb<uint8_t>}, {nullptr, ShrinkRgb<uint16_t>}}};

} // namespace

const RowKernels& ActiveRowKernels() {
    static const RowKernels kNone = {};
    return ActiveKernelLevel() == KernelLevel::Avx2 ? kAvx2 : kNone;
}

#else

const RowKernels& ActiveRowKernels() {
    static const RowKernels kNone = {};
    return kNone;
}

#endif
