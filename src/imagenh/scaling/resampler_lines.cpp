// The line engine: source lines in, filtered horizontally, combined vertically, and
// destination lines out. Divisions truncate; nothing is rounded.
#include <cstddef>
#include <cstdint>

#include "scaling/line_kernels.h"
#include "scaling/resampler.h"
#include "scaling/sample_access.h"

namespace {

// A divisor of 65536 is a shift; the quotient is the same.
template <typename Value> Value DivideTruncating(Value value, uint32_t divisor) {
    return divisor == 65536u ? value >> 16 : value / divisor;
}

size_t SamplesOf(const Resampler* r) {
    return static_cast<size_t>(r->SamplesPerLine);
}

// Overwrites the accumulator, so a new destination line needs no clearing first. The weight is
// widened before the multiply; a 32-bit product would wrap before it reached the 64-bit sum.
void StartSum(uint64_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    for (size_t k = 0; k < count; ++k)
        sum[k] = static_cast<uint64_t>(weight) * line[k];
}

void AddToSum(uint64_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    for (size_t k = 0; k < count; ++k)
        sum[k] += static_cast<uint64_t>(weight) * line[k];
}

// The 32-bit overloads go to the active line kernels; the type of the accumulator passed to
// AccumulateSourceLine picks between them and the 64-bit loops.
void StartSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    ActiveLineKernels().startSum(sum, line, count, weight);
}

void AddToSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    ActiveLineKernels().addToSum(sum, line, count, weight);
}

// Height shrinks: one step through the area span of the destination line under
// construction. A source line that straddles two destination lines is filtered once:
// its last share closes one line and, kept in buffer 1, its first share opens the next.
template <typename Sum> void AccumulateSourceLine(Resampler* r, const BYTE* source, Sum* sum) {
    // All shares at zero means the previous destination line is complete. The next span is found
    // through LinesTaken, so that line must have been taken before this put. For 5 lines to 3 the
    // spans' weights are (3,0,2), (1,1,1), (2,1,0), each adding up to 5 when a full line counts 3.
    if (r->PendingFirst == 0 && r->PendingFull == 0 && r->PendingLast == 0) {
        const int32_t* span = r->VertTable + 4 * static_cast<size_t>(r->LinesTaken);
        r->PendingFirst = span[1];
        r->PendingFull = span[2];
        r->PendingLast = span[3];
    }
    uint32_t* line = r->LineBuffer[1];
    const size_t count = SamplesOf(r);
    for (;;) {
        // With ReuseLine set, buffer 1 still holds the previous source line, and filtering now
        // would overwrite it before its share is used.
        if (!r->ReuseLine)
            ResamplerFilterRow(r, line, source);
        if (r->PendingFirst != 0) {
            StartSum(sum, line, count, static_cast<uint32_t>(r->PendingFirst));
            r->PendingFirst = 0;
            if (!r->ReuseLine)
                break;
            r->ReuseLine = 0; // the shared line is done; now take in the new one
            continue;
        }
        uint32_t weight;
        if (r->PendingFull != 0) {
            weight = static_cast<uint32_t>(r->DstHeight);
            --r->PendingFull;
        } else {
            // Only the closing share is left here. It is below DstHeight, so the rest of this
            // source line belongs to the next destination line.
            weight = static_cast<uint32_t>(r->PendingLast);
            r->PendingLast = 0;
            r->ReuseLine = 1;
        }
        AddToSum(sum, line, count, weight);
        break;
    }
    r->LinesReady = r->PendingFirst == 0 && r->PendingFull == 0 && r->PendingLast == 0;
}

// The weights add up to the divisor, so each quotient fits the sample type and the narrowing loses
// nothing. valueAt lets 32-bit and 64-bit sums share the loop.
template <typename Sample, typename ValueAt>
void StoreQuotients(BYTE* destination, size_t count, uint32_t divisor, ValueAt valueAt) {
    for (size_t k = 0; k < count; ++k)
        StoreSample<Sample>(destination, k,
                            static_cast<uint32_t>(DivideTruncating(valueAt(k), divisor)));
}

template <typename Sample> void EmitLine(Resampler* r, BYTE* destination) {
    const size_t count = SamplesOf(r);
    const uint32_t divisor = r->VertDivisor;
    const auto store = sizeof(Sample) == 1 ? ActiveLineKernels().store8 : ActiveLineKernels().store16;
    if (r->DstHeight > r->SrcHeight) {
        // ResamplerPutLine has already stepped over the group's count, so the cursor stands on a
        // pair; each line taken uses up one.
        const int32_t* pair = r->VertTable + r->TableCursor;
        r->TableCursor += 2;
        const uint32_t leftWeight = static_cast<uint32_t>(pair[0]);
        const uint32_t rightWeight = static_cast<uint32_t>(pair[1]);
        // NextBuffer was flipped after the last put, so it now names the buffer filled earlier,
        // the left neighbour.
        const uint32_t* older = r->LineBuffer[r->NextBuffer];
        const uint32_t* newer = r->LineBuffer[1 - r->NextBuffer];
        if (r->VertQuotient.multiplier != 0) {
            store(destination, older, leftWeight, newer, rightWeight, count, r->VertQuotient);
            return;
        }
        // A weight of 0 reads nothing: a one-line source never fills the older buffer.
        StoreQuotients<Sample>(destination, count, divisor, [&](size_t k) {
            uint32_t sum = 0;
            if (leftWeight != 0)
                sum += leftWeight * older[k];
            if (rightWeight != 0)
                sum += rightWeight * newer[k];
            return sum;
        });
    } else if (r->WideSum) {
        const uint64_t* sum = r->WideSum;
        StoreQuotients<Sample>(destination, count, divisor, [sum](size_t k) { return sum[k]; });
    } else if (r->VertQuotient.multiplier != 0) {
        // Weight 1 and no second line leave only the division. Buffer 0 holds the finished area
        // sum, or the filtered line itself when the height is unchanged.
        store(destination, r->LineBuffer[0], 1, nullptr, 0, count, r->VertQuotient);
    } else {
        const uint32_t* sum = r->LineBuffer[0];
        StoreQuotients<Sample>(destination, count, divisor, [sum](size_t k) { return sum[k]; });
    }
}

} // namespace

int32_t ResamplerFilterRow(const Resampler* r, uint32_t* values, const BYTE* source) {
    if (ResamplerFilterRowInOneSweep(r, values, source))
        return 0;
    switch (r->PixelBits) {
    case 8:
        ResamplerRowGray8(r, values, source);
        break;
    case 16:
        ResamplerRowGray16(r, values, source);
        break;
    case 24:
        ResamplerRowRgb24(r, values, source);
        break;
    case 48:
        ResamplerRowRgb48(r, values, source);
        break;
    }
    // A factor of 1 leaves nothing to divide here. Shrinking 400x300 to 200x100 in 8-bit grey
    // merges 400 * 300 = 120000 into VertDivisor; in 16-bit that exceeds 65536, so 400 is divided
    // out here.
    if (r->HorzFactor > 1 && r->HorzQuotient.multiplier != 0) {
        ActiveLineKernels().divide(values, SamplesOf(r), r->HorzQuotient);
    } else if (r->HorzFactor > 1) {
        for (size_t k = 0; k < SamplesOf(r); ++k)
            values[k] = DivideTruncating(values[k], r->HorzFactor);
    }
    return 0;
}

int32_t ResamplerPutLine(Resampler* r, const BYTE* source, int32_t* ready) {
    if (r->DstHeight < r->SrcHeight) {
        if (r->WideSum)
            AccumulateSourceLine(r, source, r->WideSum);
        else
            AccumulateSourceLine(r, source, r->LineBuffer[0]);
    } else if (r->DstHeight > r->SrcHeight) {
        ResamplerFilterRow(r, r->LineBuffer[r->NextBuffer], source);
        r->NextBuffer = 1 - r->NextBuffer;
        // The group's count may be 0: growing 2 lines to 3, the first put reports 0 and the second
        // 3. Unless all reported lines are taken, the next put reads a weight as a count.
        r->LinesReady = r->VertTable[r->TableCursor];
        ++r->TableCursor;
    } else {
        ResamplerFilterRow(r, r->LineBuffer[0], source);
        r->LinesReady = 1;
    }
    ++r->LinesFed;
    *ready = r->LinesReady;
    return 0;
}

int32_t ResamplerGetLine(Resampler* r, BYTE* destination, int32_t* ready) {
    // Once every destination line is taken, a further call succeeds but leaves both destination
    // and *ready untouched.
    if (r->LinesTaken >= r->DstHeight)
        return 0;
    if (r->PixelBits == 16 || r->PixelBits == 48)
        EmitLine<uint16_t>(r, destination);
    else
        EmitLine<uint8_t>(r, destination);
    ++r->LinesTaken;
    --r->LinesReady;
    *ready = r->LinesReady;
    return 0;
}
