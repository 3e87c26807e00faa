// Integer shrinks of 8-bit samples with AVX2 for the common ratios: grey 2:1 and 3:1,
// colour 2:1. Each 128-bit lane gathers the n samples of its destination samples side by
// side (pshufb), sums the pairs (pmaddubsw) and, for n = 3, the pairs of pairs (phaddw).
// A step fills two vectors, four lanes, and packs their quotients into one store.
#include "scaling/box_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "scaling/divisor_avx2.h"

namespace {

// Z marks a byte that a shuffle clears.
constexpr char Z = -128;

struct LaneShape {
    int laneStarts[4]; // source byte where each lane begins: vector a low, high; b low, high
    int outputPerStep; // destination samples a step stores (it may write up to 32)
    bool pairsOfPairs; // n = 3: add adjacent sums once more
    char gather[16];   // puts the n samples of each destination sample side by side
    char compact[16];  // after packing a and b: the step's bytes of each lane, in order
    int order[8];      // then the dwords of both lanes, in order
};

constexpr LaneShape kGrey2 = {{0, 16, 32, 48},
                              32,
                              false,
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                              {0, 1, 4, 5, 2, 3, 6, 7}};
constexpr LaneShape kGrey3 = {{0, 12, 24, 36},
                              16,
                              true,
                              {0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z},
                              {0, 1, 2, 3, 8, 9, 10, 11, Z, Z, Z, Z, Z, Z, Z, Z},
                              {0, 4, 1, 5, 2, 3, 6, 7}};
constexpr LaneShape kRgb2 = {{0, 24, 12, 36},
                             24,
                             false,
                             {0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, Z, Z, Z, Z},
                             {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, Z, Z, Z, Z},
                             {0, 1, 2, 4, 5, 6, 3, 7}};

IMAGENH_TARGET("avx2") inline __m256i LanePattern(const char* bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

IMAGENH_TARGET("avx2") inline __m256i LoadLanes(const BYTE* low, const BYTE* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The 16-bit sums of n samples for the destination samples of two lanes.
// Grey 2:1 needs no gathering: its lanes are one 32-byte load, its pairs adjacent.
template <const LaneShape& Shape>
IMAGENH_TARGET("avx2")
inline __m256i LaneSums(const BYTE* low, const BYTE* high, __m256i gather, __m256i ones) {
    constexpr bool adjacentPairs = &Shape == &kGrey2;
    const __m256i bytes = adjacentPairs ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low))
                                        : LoadLanes(low, high);
    __m256i sums =
        _mm256_maddubs_epi16(adjacentPairs ? bytes : _mm256_shuffle_epi8(bytes, gather), ones);
    if (Shape.pairsOfPairs)
        sums = _mm256_hadd_epi16(sums, sums);
    return sums;
}

// The destination samples of one step from the source bytes at `from` of each line.
template <const LaneShape& Shape, bool PowerOfTwo>
IMAGENH_TARGET("avx2")
inline __m256i Step(const BoxPlan& plan, const BYTE* const* lines, size_t from) {
    const __m256i gather = LanePattern(Shape.gather);
    const __m256i ones = _mm256_set1_epi8(1);
    __m256i totalA = _mm256_setzero_si256();
    __m256i totalB = _mm256_setzero_si256();
    for (int y = 0; y < plan.down; ++y) {
        const BYTE* line = lines[y] + from;
        // Several source lines are read side by side; asking for each one's next bytes
        // a kilobyte ahead keeps them streaming (a prefetch never faults, even past the end).
        _mm_prefetch(reinterpret_cast<const char*>(line + 1024), _MM_HINT_T0);
        __m256i a =
            LaneSums<Shape>(line + Shape.laneStarts[0], line + Shape.laneStarts[1], gather, ones);
        __m256i b =
            LaneSums<Shape>(line + Shape.laneStarts[2], line + Shape.laneStarts[3], gather, ones);
        if (!plan.merged) {
            a = SmallQuotients<PowerOfTwo>(a, plan.first);
            b = SmallQuotients<PowerOfTwo>(b, plan.first);
        }
        totalA = _mm256_add_epi16(totalA, a);
        totalB = _mm256_add_epi16(totalB, b);
    }
    const SmallDivisor final = plan.merged ? plan.first : plan.second;
    const __m256i bytes = _mm256_packus_epi16(SmallQuotients<PowerOfTwo>(totalA, final),
                                              SmallQuotients<PowerOfTwo>(totalB, final));
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Shape.order));
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, LanePattern(Shape.compact)),
                                       order);
}

template <const LaneShape& Shape, bool PowerOfTwo>
IMAGENH_TARGET("avx2")
void ShapedBoxLine(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination) {
    const size_t out = static_cast<size_t>(Shape.outputPerStep);
    const size_t across = static_cast<size_t>(plan.across);
    const size_t channels = static_cast<size_t>(plan.channels);
    // A step from destination sample k reads 16 bytes from each lane start after source
    // byte k * n and stores 32 bytes; the last lane starts 48 or 36 bytes in, so any
    // k up to samples - 32 stays within the line.
    const size_t samples = plan.samples;
    size_t k = 0;
    for (; k + 32 <= samples; k += out)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k),
                            Step<Shape, PowerOfTwo>(plan, lines, k * across));
    // One more step, backed off to end within the line at a pixel boundary; it gives
    // again some samples already stored, with the same values.
    if (k < samples && samples >= 32) {
        const size_t back = (samples - 32) / channels * channels;
        BYTE tail[32];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tail),
                            Step<Shape, PowerOfTwo>(plan, lines, back * across));
        const size_t end = back + out < samples ? back + out : samples;
        for (; k < end; ++k)
            destination[k] = tail[k - back];
    }
    BoxSamples(plan, lines, destination, k, samples);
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

BoxLineFunction Avx2BoxLine(const BoxPlan&) {
    return nullptr;
}

#endif
