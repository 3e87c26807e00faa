// The plan: argument checks, the record and its buffers, the coefficient table and
// divisor of each axis, the rule that lets one division serve both axes, and the
// choice of the workers that every line then uses.
#include <cstddef>
#include <cstdint>
#include <new>

#include "scaling/pixel_format.h"
#include "scaling/resampler.h"

namespace {

uint32_t AxisDivisor(int32_t dst, int32_t src) {
    if (dst < src)
        return static_cast<uint32_t>(src);
    return dst > src ? static_cast<uint32_t>(INTERP_ONE) : 1u;
}

template <typename Value> Value* AllocateValues(size_t count) {
    if (count > SIZE_MAX / sizeof(Value))
        return nullptr;
    return new (std::nothrow) Value[count];
}

// Positions are in units where one source pixel is dst wide; they reach
// (dst - 1) * src, hence 64-bit arithmetic.
void BuildAreaTable(int32_t* table, int32_t dst, int32_t src) {
    for (int64_t i = 0; i < dst; ++i) {
        int64_t pos = i * src;
        int64_t firstWeight = dst - pos % dst;
        int64_t lastWeight = (pos + src) % dst;
        int32_t* span = table + 4 * i;
        span[0] = static_cast<int32_t>(pos / dst);
        span[1] = static_cast<int32_t>(firstWeight);
        span[2] = static_cast<int32_t>((src - lastWeight - firstWeight) / dst);
        span[3] = static_cast<int32_t>(lastWeight);
    }
}

// The table of one axis goes into its storage of 4 * (dst + 1) words, which holds
// either form.
void BuildAxisTable(int32_t* table, int32_t dst, int32_t src) {
    if (dst < src)
        BuildAreaTable(table, dst, src);
    else if (dst > src)
        ResamplerBuildInterpTable(table, dst, src, INTERP_ONE);
}

// After the interpolation table of a growing width (src + 2 * dst words), the spare
// room of its storage (2 * dst + 4 - src words, more than dst) receives one word per
// destination pixel so that the horizontal passes need not walk the groups: the left source
// pixel q in the upper 16 bits and the right weight R (below INTERP_ONE) in the lower,
// the value being (INTERP_ONE - R) * S[q] + R * S[q + 1]. A pair (0, INTERP_ONE) of
// group g becomes q = g, R = 0. Only for sources of 2 to 65536 pixels.
void IndexInterpPixels(int32_t* table, int32_t dst, int32_t src) {
    uint32_t* index = reinterpret_cast<uint32_t*>(table + src + 2 * static_cast<size_t>(dst));
    const int32_t* word = table + 1; // group 0 is empty when src >= 2
    size_t k = 0;
    for (uint32_t g = 1; g < static_cast<uint32_t>(src); ++g) {
        const int32_t pairs = *word++;
        for (int32_t j = 0; j < pairs; ++j, word += 2) {
            const bool onRight = word[0] == 0;
            const uint32_t q = onRight ? g : g - 1;
            const uint32_t right = onRight ? 0 : static_cast<uint32_t>(word[1]);
            index[k++] = q << 16 | right;
        }
    }
}

} // namespace

int32_t ResamplerBuildInterpTable(int32_t* table, int32_t dst, int32_t src, int32_t unit) {
    if (src < 2) { // every destination pixel is the one source pixel
        table[0] = dst;
        for (int64_t k = 0; k < dst; ++k) {
            table[1 + 2 * k] = 0;
            table[2 + 2 * k] = unit;
        }
        return 0;
    }
    // Positions k * (src - 1) and remainders times the unit need 64 bits for the
    // largest sizes.
    const int64_t span = dst - 1;
    table[0] = 0; // group 0 has no left neighbour
    table[1] = 1; // group 1 opens with destination 0 on source 0
    table[2] = unit;
    table[3] = 0;
    int64_t groupAt = 1; // word of the open group's count
    int64_t next = 4;    // word after the last pair
    int64_t left = 0;    // left source index of the open group
    for (int64_t k = 1; k < dst; ++k) {
        int64_t pos = k * (src - 1);
        int64_t q = pos / span;
        int64_t r = pos % span;
        int32_t rightWeight = unit;
        if (r != 0) {
            if (q > left) {
                groupAt = next++;
                table[groupAt] = 0;
                left = q;
            }
            rightWeight = static_cast<int32_t>(r * unit / span);
        }
        table[next++] = unit - rightWeight;
        table[next++] = rightWeight;
        ++table[groupAt];
    }
    return 0;
}

PlannedDivisors PlanDivisors(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth,
                             int32_t srcHeight, uint32_t factorLimit) {
    PlannedDivisors planned = {AxisDivisor(dstWidth, srcWidth), AxisDivisor(dstHeight, srcHeight)};
    if (static_cast<uint64_t>(planned.horzFactor) * planned.vertDivisor <= factorLimit) {
        planned.vertDivisor *= planned.horzFactor;
        planned.horzFactor = 1;
    }
    return planned;
}

int32_t ResamplerCreate(Resampler** resampler, int32_t dstWidth, int32_t dstHeight,
                        int32_t srcWidth, int32_t srcHeight, int32_t pixelBits) {
    *resampler = nullptr;
    FormatFacts format;
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 ||
        !FindFormatFacts(pixelBits, &format))
        return RESAMPLER_BAD_ARGUMENT;
    // SamplesPerLine is a 32-bit count.
    if (int64_t{format.channels} * dstWidth > INT32_MAX)
        return RESAMPLER_BAD_ARGUMENT;

    // The divisors follow from the sizes alone; they are worked out first because the
    // merged vertical divisor decides how wide the accumulator must be.
    const uint32_t limit = format.factorLimit;
    const PlannedDivisors planned = PlanDivisors(dstWidth, dstHeight, srcWidth, srcHeight, limit);
    const uint32_t horzFactor = planned.horzFactor;
    const uint32_t vertDivisor = planned.vertDivisor;
    // Every destination sum is at most the largest sample times VertDivisor.
    const uint64_t largest = format.largestSample;
    const uint64_t largestSum = largest * vertDivisor;
    const bool wideSum = dstHeight < srcHeight && largestSum > UINT32_MAX;

    Resampler* r = new (std::nothrow) Resampler();
    if (!r)
        return RESAMPLER_NO_MEMORY;
    *resampler = r;
    auto fail = [resampler](int32_t code) {
        ResamplerDestroy(resampler);
        return code;
    };
    r->PixelBits = pixelBits;
    r->SrcWidth = srcWidth;
    r->SrcHeight = srcHeight;
    r->DstWidth = dstWidth;
    r->DstHeight = dstHeight;
    r->SamplesPerLine = format.channels * dstWidth;

    // All four counts are below 2^34 (sizes are below 2^31); AllocateValues refuses
    // any count whose byte size would not fit.
    const size_t lineValues = 3 * static_cast<size_t>(dstWidth) + 3;
    if (wideSum)
        r->WideSum = AllocateValues<uint64_t>(lineValues);
    else
        r->LineBuffer[0] = AllocateValues<uint32_t>(lineValues);
    if (!r->WideSum && !r->LineBuffer[0])
        return fail(RESAMPLER_NO_MEMORY);
    r->LineBuffer[1] = AllocateValues<uint32_t>(lineValues);
    if (!r->LineBuffer[1])
        return fail(RESAMPLER_NO_MEMORY);
    r->HorzTable = AllocateValues<int32_t>(4 * (static_cast<size_t>(dstWidth) + 1));
    if (!r->HorzTable)
        return fail(RESAMPLER_NO_MEMORY);
    r->VertTable = AllocateValues<int32_t>(4 * (static_cast<size_t>(dstHeight) + 1));
    if (!r->VertTable)
        return fail(RESAMPLER_NO_MEMORY);

    BuildAxisTable(r->HorzTable, dstWidth, srcWidth);
    if (HasPixelIndex(r))
        IndexInterpPixels(r->HorzTable, dstWidth, srcWidth);
    BuildAxisTable(r->VertTable, dstHeight, srcHeight);
    // A merge needs HorzFactor * VertDivisor <= limit, so a factor over the limit
    // was never merged away.
    if (horzFactor > limit)
        return fail(RESAMPLER_FACTOR_TOO_LARGE);
    r->HorzFactor = horzFactor;
    r->VertDivisor = vertDivisor;
    // Weights add up to the divisor on every axis, so no sum exceeds the largest sample
    // times its divisor.
    if (!MakeExactDivisor(horzFactor, largest * horzFactor, &r->HorzFactorByMultiply))
        r->HorzFactorByMultiply = ExactDivisor{};
    if (wideSum || !MakeExactDivisor(vertDivisor, largestSum, &r->VertDivisorByMultiply))
        r->VertDivisorByMultiply = ExactDivisor{};
    const KernelLevel level = ActiveKernelLevel();
    ChooseHorizontalStep(r, level);
    ChooseVerticalStep(r, level);
    return 0;
}

int32_t ResamplerDestroy(Resampler** resampler) {
    Resampler* r = *resampler;
    if (!r)
        return 0;
    delete[] r->LineBuffer[0];
    delete[] r->LineBuffer[1];
    delete[] r->WideSum;
    delete[] r->HorzTable;
    delete[] r->VertTable;
    delete r;
    *resampler = nullptr;
    return 0;
}
