// Horizontal passes with AVX2. Colour: two destination pixels per step, one in each
// 128-bit lane, their source pixels' samples widened to 32-bit lanes and weighted
// together. Grey growth: eight pixels per step from one 16-byte window. (Grey shrinks
// stay with the portable pass.)
#include "scaling/horizontal_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "scaling/divisor_avx2.h"

namespace {

// The samples of two 24-bit pixels widened, one pixel in each 128-bit lane (the fourth
// lane of each belongs to the next pixel and is not used).
IMAGENH_TARGET("avx2") inline __m256i TwoPixels(const BYTE* first, const BYTE* second) {
    uint32_t low, high;
    std::memcpy(&low, first, 4);
    std::memcpy(&high, second, 4);
    return _mm256_cvtepu8_epi32(_mm_set_epi32(0, 0, static_cast<int>(high), static_cast<int>(low)));
}

// Sixteen bytes from each of two places, one in each 128-bit lane.
IMAGENH_TARGET("avx2") inline __m256i TwoWindows(const BYTE* first, const BYTE* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

// The byte shuffle that widens four samples of colour pixel `pixel` (0 or 1) of a
// window to 32-bit lanes, the same in both 128-bit lanes.
template <typename Sample> IMAGENH_TARGET("avx2") inline __m256i WidenPixel(int pixel) {
    alignas(16) int8_t mask[16];
    for (int lane = 0; lane < 4; ++lane)
        for (int byte = 0; byte < 4; ++byte)
            mask[4 * lane + byte] =
                byte < static_cast<int>(sizeof(Sample))
                    ? static_cast<int8_t>((3 * pixel + lane) * static_cast<int>(sizeof(Sample)) +
                                          byte)
                    : static_cast<int8_t>(-128);
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

// Two colour pixels per step, one in each 128-bit lane, their two spans loaded as one
// vector. A window at each span's first pixel gives its first and full pixels, one at
// its last pixel the last; each window reads 16 bytes and each step writes two values
// past its pixels, so the loop stops before the spans whose last window would pass the
// line's end and before the last destination pixel.
template <typename Sample, bool Divided>
IMAGENH_TARGET("avx2")
size_t ShrinkRgbBy(const int32_t* spans, size_t dstWidth, size_t srcWidth, const BYTE* source,
                   uint32_t* values, const ExactDivisor* quotient) {
    constexpr size_t pixelBytes = 3 * sizeof(Sample);
    const __m256i fullWeight = _mm256_set1_epi32(static_cast<int>(dstWidth));
    const Avx2Divisor divisor(Divided ? *quotient : ExactDivisor{1, 0});
    const __m256i packSix = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i pixel0 = WidenPixel<Sample>(0);
    const __m256i pixel1 = WidenPixel<Sample>(1);
    size_t i = 0;
    for (; i + 2 < dstWidth; i += 2) {
        const int32_t* span = spans + 4 * i;
        const size_t first0 = static_cast<size_t>(span[0]), full0 = static_cast<size_t>(span[2]);
        const size_t first1 = static_cast<size_t>(span[4]), full1 = static_cast<size_t>(span[6]);
        if ((first1 + full1 + 1) * pixelBytes + 16 > srcWidth * pixelBytes)
            break;
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span));
        const BYTE* p0 = source + first0 * pixelBytes;
        const BYTE* p1 = source + first1 * pixelBytes;
        const __m256i head = TwoWindows(p0, p1);
        const __m256i firstTerm = _mm256_mullo_epi32(_mm256_shuffle_epi8(head, pixel0),
                                                     _mm256_shuffle_epi32(weights, 0x55));
        // FullCount is 0 or 1: the full weight is DstWidth or 0.
        const __m256i fullMask =
            _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_shuffle_epi32(weights, 0xAA));
        const __m256i fullTerm = _mm256_mullo_epi32(_mm256_shuffle_epi8(head, pixel1),
                                                    _mm256_and_si256(fullMask, fullWeight));
        const __m256i tail =
            TwoWindows(p0 + (full0 + 1) * pixelBytes, p1 + (full1 + 1) * pixelBytes);
        const __m256i lastTerm = _mm256_mullo_epi32(_mm256_shuffle_epi8(tail, pixel0),
                                                    _mm256_shuffle_epi32(weights, 0xFF));
        __m256i v = _mm256_add_epi32(_mm256_add_epi32(firstTerm, fullTerm), lastTerm);
        if (Divided)
            v = Quotients<false>(v, divisor);
        // The six values packed in one store; its last two words fall on pixel i + 2,
        // which exists and is written after.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + 3 * i),
                            _mm256_permutevar8x32_epi32(v, packSix));
    }
    return i;
}

template <typename Sample>
size_t ShrinkRgb(const int32_t* spans, size_t dstWidth, size_t srcWidth, const BYTE* source,
                 uint32_t* values, const ExactDivisor* quotient) {
    return quotient
               ? ShrinkRgbBy<Sample, true>(spans, dstWidth, srcWidth, source, values, quotient)
               : ShrinkRgbBy<Sample, false>(spans, dstWidth, srcWidth, source, values, quotient);
}

// Grey, eight destination pixels per step: their left pixels lie within 9 bytes of the
// first one (a growing axis advances q by at most 1 per pixel), so one 16-byte window
// and two byte shuffles fetch all left and right pixels. Stops 16 bytes before the end.
IMAGENH_TARGET("avx2")
size_t GrowGray8(const uint32_t* index, size_t dstWidth, size_t srcWidth, const BYTE* source,
                 uint32_t* values, uint32_t shift) {
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i zeroHigh = _mm256_set1_epi32(static_cast<int>(0x80808000u));
    const __m256i one = _mm256_set1_epi32(1);
    size_t k = 0;
    for (; k + 8 <= dstWidth; k += 8) {
        const size_t base = index[k] >> 16;
        if (base + 16 > srcWidth)
            break;
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + k));
        const __m256i offsets = _mm256_sub_epi32(_mm256_srli_epi32(words, 16),
                                                 _mm256_set1_epi32(static_cast<int>(base)));
        const __m256i right = _mm256_and_si256(words, low16);
        const __m256i window = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + base)));
        const __m256i a = _mm256_shuffle_epi8(window, _mm256_or_si256(offsets, zeroHigh));
        const __m256i b =
            _mm256_shuffle_epi8(window, _mm256_or_si256(_mm256_add_epi32(offsets, one), zeroHigh));
        // (65536 - R) * a + R * b, exactly, as a * 65536 + R * (b - a) in 32-bit lanes.
        const __m256i v = _mm256_add_epi32(_mm256_slli_epi32(a, 16),
                                           _mm256_mullo_epi32(right, _mm256_sub_epi32(b, a)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), _mm256_srl_epi32(v, count));
    }
    return k;
}

// Colour, two destination pixels per step, one in each 128-bit lane; each reads four
// samples from each of its two source pixels and writes four values, so the loop leaves
// the last pixels and those whose right pixel is the line's last.
IMAGENH_TARGET("avx2")
size_t GrowRgb24(const uint32_t* index, size_t dstWidth, size_t srcWidth, const BYTE* source,
                 uint32_t* values, uint32_t shift) {
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    size_t k = 0;
    for (; k + 2 < dstWidth; k += 2) {
        const size_t q0 = index[k] >> 16;
        const size_t q1 = index[k + 1] >> 16;
        if (q1 + 2 >= srcWidth)
            break;
        const __m256i right =
            _mm256_setr_m128i(_mm_set1_epi32(static_cast<int>(index[k] & 0xFFFF)),
                              _mm_set1_epi32(static_cast<int>(index[k + 1] & 0xFFFF)));
        const __m256i a = TwoPixels(source + 3 * q0, source + 3 * q1);
        const __m256i b = TwoPixels(source + 3 * q0 + 3, source + 3 * q1 + 3);
        // (65536 - R) * a + R * b as a * 65536 + R * (b - a), as for grey.
        const __m256i v =
            _mm256_srl_epi32(_mm256_add_epi32(_mm256_slli_epi32(a, 16),
                                              _mm256_mullo_epi32(right, _mm256_sub_epi32(b, a))),
                             count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 3 * k), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 3 * k + 3),
                         _mm256_extracti128_si256(v, 1));
    }
    return k;
}

} // namespace

template <> HorizontalKernels Avx2HorizontalKernels<Gray8>() {
    return {GrowGray8, nullptr};
}
template <> HorizontalKernels Avx2HorizontalKernels<Gray16>() {
    return {};
}
template <> HorizontalKernels Avx2HorizontalKernels<Rgb24>() {
    return {GrowRgb24, ShrinkRgb<uint8_t>};
}
template <> HorizontalKernels Avx2HorizontalKernels<Rgb48>() {
    return {nullptr, ShrinkRgb<uint16_t>};
}

#else

template <> HorizontalKernels Avx2HorizontalKernels<Gray8>() {
    return {};
}
template <> HorizontalKernels Avx2HorizontalKernels<Gray16>() {
    return {};
}
template <> HorizontalKernels Avx2HorizontalKernels<Rgb24>() {
    return {};
}
template <> HorizontalKernels Avx2HorizontalKernels<Rgb48>() {
    return {};
}

#endif
