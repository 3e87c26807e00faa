// Integer shrinks of 8-bit samples with AVX2 for the common ratios: grey 2:1 and 3:1,
// colour 2:1. Each 128-bit lane gathers the n samples of its destination samples side by
// side (pshufb), sums the pairs (pmaddubsw) and, for n = 3, the pairs of pairs (phaddw).
#include "scaling/box_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define IMAGENH_AVX2 __attribute__((target("avx2")))

namespace {

// Z marks a byte that the shuffle clears.
constexpr char Z = -128;

struct LaneShape {
    int inputPerLane;  // source bytes one lane consumes
    int outputPerLane; // destination samples one lane makes
    bool pairsOfPairs; // n = 3: add adjacent sums once more
    char shuffle[16];
};

constexpr LaneShape kGrey2 = {16, 8, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
constexpr LaneShape kGrey3 = {12, 4, true, {0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z}};
constexpr LaneShape kRgb2 = {12, 6, false, {0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, Z, Z, Z, Z}};

// A divisor of 2^p has the multiplier 2^(16 - p) and shift 0: a plain shift by p.
template <bool PowerOfTwo> IMAGENH_AVX2 inline __m256i Divide(__m256i sums, SmallDivisor d) {
    if (PowerOfTwo)
        return _mm256_srl_epi16(sums, _mm_cvtsi32_si128(16 - __builtin_ctz(d.multiplier)));
    const __m256i q = _mm256_mulhi_epu16(sums, _mm256_set1_epi16(static_cast<short>(d.multiplier)));
    return _mm256_srl_epi16(q, _mm_cvtsi32_si128(d.shift));
}

bool IsPowerOfTwo(SmallDivisor d) { return d.shift == 0 && (d.multiplier & (d.multiplier - 1)) == 0; }

// The 16-bit sums of n samples for the destination samples of both lanes.
// One 32-byte load; when the second lane starts 12 bytes in, a dword permute moves
// bytes 12 to 27 into it.
template <const LaneShape& Shape>
IMAGENH_AVX2 inline __m256i LaneSums(const BYTE* source, __m256i shuffle, __m256i ones) {
    static_assert(Shape.inputPerLane == 16 || Shape.inputPerLane == 12, "lanes start on a dword");
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    if (Shape.inputPerLane == 12)
        bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, shuffle), ones);
    if (Shape.pairsOfPairs)
        sums = _mm256_hadd_epi16(sums, sums);
    return sums;
}

template <const LaneShape& Shape, bool PowerOfTwo>
IMAGENH_AVX2 void ShapedBoxLine(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination) {
    const __m256i shuffle = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(Shape.shuffle)));
    const __m256i ones = _mm256_set1_epi8(1);
    const size_t out = static_cast<size_t>(Shape.outputPerLane);
    const size_t in = static_cast<size_t>(Shape.inputPerLane);
    // Source pixel bytes per line; a vector step reads 32 bytes and writes 8 bytes from
    // the second lane's first sample.
    const size_t sourceBytes = plan.samples * static_cast<size_t>(plan.across);
    size_t k = 0;
    for (size_t from = 0; k + out + 8 <= plan.samples && from + 32 <= sourceBytes;
         k += 2 * out, from += 2 * in) {
        __m256i total = _mm256_setzero_si256();
        for (int y = 0; y < plan.down; ++y) {
            __m256i sums = LaneSums<Shape>(lines[y] + from, shuffle, ones);
            total = _mm256_add_epi16(total, plan.merged ? sums : Divide<PowerOfTwo>(sums, plan.first));
        }
        const __m256i q = Divide<PowerOfTwo>(total, plan.merged ? plan.first : plan.second);
        const __m256i bytes = _mm256_packus_epi16(q, q);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + k), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + k + out),
                         _mm256_extracti128_si256(bytes, 1));
    }
    BoxSamples(plan, lines, destination, k, plan.samples);
}

template <const LaneShape& Shape> BoxLineFunction ForDivisors(const BoxPlan& plan) {
    const bool shifts = IsPowerOfTwo(plan.first) && (plan.merged || IsPowerOfTwo(plan.second));
    return shifts ? ShapedBoxLine<Shape, true> : ShapedBoxLine<Shape, false>;
}

} // namespace

BoxLineFunction Avx2BoxLine(const BoxPlan& plan) {
    if (plan.channels == 1 && plan.across == 2)
        return ForDivisors<kGrey2>(plan);
    if (plan.channels == 1 && plan.across == 3)
        return ForDivisors<kGrey3>(plan);
    if (plan.channels == 3 && plan.across == 2)
        return ForDivisors<kRgb2>(plan);
    return nullptr;
}

#else

BoxLineFunction Avx2BoxLine(const BoxPlan&) { return nullptr; }

#endif
