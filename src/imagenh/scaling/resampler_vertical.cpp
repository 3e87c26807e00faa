// The line engine's vertical step: source lines in, filtered horizontally, combined
// vertically, and destination lines out. Divisions truncate; nothing is rounded.
#include <cstddef>
#include <cstdint>

#include "scaling/pixel_format.h"
#include "scaling/resampler.h"
#include "scaling/sample_access.h"

namespace {

// Counts samples, not pixels: a colour pixel contributes three, so the vertical loops need no
// notion of channels.
size_t SamplesOf(const Resampler* r) {
    return static_cast<size_t>(r->SamplesPerLine);
}

// The wide accumulator is plain C++; the 32-bit one takes the plan's kernels.
void StartSum(const Resampler*, uint64_t* sum, const uint32_t* line, size_t count,
              uint32_t weight) {
    // Widening the weight before the multiply keeps the product exact: 70000 * 65535 = 4587450000
    // would not fit in 32 bits.
    for (size_t k = 0; k < count; ++k)
        sum[k] = static_cast<uint64_t>(weight) * line[k];
}

void AddToSum(const Resampler*, uint64_t* sum, const uint32_t* line, size_t count,
              uint32_t weight) {
    for (size_t k = 0; k < count; ++k)
        sum[k] += static_cast<uint64_t>(weight) * line[k];
}

// Overload resolution on the type of `sum` picks this form or the wide one, which lets
// AccumulateSourceLine be written once for both accumulators.
void StartSum(const Resampler* r, uint32_t* sum, const uint32_t* line, size_t count,
              uint32_t weight) {
    r->StartSum(sum, line, count, weight);
}

void AddToSum(const Resampler* r, uint32_t* sum, const uint32_t* line, size_t count,
              uint32_t weight) {
    r->AddToSum(sum, line, count, weight);
}

// Height shrinks: one step through the area span of the destination line under
// construction. A source line that straddles two destination lines is filtered once:
// its last share closes one line and, kept in buffer 1, its first share opens the next.
template <typename Sum> void AccumulateSourceLine(Resampler* r, const BYTE* source, Sum* sum) {
    // All shares at 0 means the previous destination line is complete. LinesTaken picks the next
    // span, so the finished line must have been taken by ResamplerGetLine before another source
    // line is put; otherwise the same span would be loaded again.
    if (r->PendingFirst == 0 && r->PendingFull == 0 && r->PendingLast == 0) {
        const int32_t* span = r->VertTable + 4 * static_cast<size_t>(r->LinesTaken);
        r->PendingFirst = span[1];
        r->PendingFull = span[2];
        r->PendingLast = span[3];
    }
    // Buffer 1 must survive between calls, because a straddling line is read again from it on the
    // next call. Buffer 0 may be the running sum.
    uint32_t* line = r->LineBuffer[1];
    const size_t count = SamplesOf(r);
    for (;;) {
        if (!r->ReuseLine)
            r->HorizontalStep(r, line, source);
        if (r->PendingFirst != 0) {
            // Starting overwrites the sum, so the accumulator needs no clearing between
            // destination lines.
            StartSum(r, sum, line, count, static_cast<uint32_t>(r->PendingFirst));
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
            // A last share of 0 never gets here: the span then ends on a source line boundary,
            // ReuseLine stays 0 and the next span opens with a newly filtered line.
            weight = static_cast<uint32_t>(r->PendingLast);
            r->PendingLast = 0;
            r->ReuseLine = 1;
        }
        AddToSum(r, sum, line, count, weight);
        break;
    }
    r->LinesReady = r->PendingFirst == 0 && r->PendingFull == 0 && r->PendingLast == 0;
}

// StoreSample keeps only the low bits, so each quotient must already fit the sample type.
template <typename Sample, typename ValueAt>
void StoreQuotients(BYTE* destination, size_t count, uint32_t divisor, ValueAt valueAt) {
    for (size_t k = 0; k < count; ++k)
        StoreSample<Sample>(destination, k,
                            static_cast<uint32_t>(DivideTruncating(valueAt(k), divisor)));
}

// Writes one destination line by the same height comparison that ResamplerPutLine used to fill the
// buffers. A multiplier of 0 in VertDivisorByMultiply means no multiply form is available, and
// VertDivisor is then divided by directly.
template <typename Sample> void EmitLine(Resampler* r, BYTE* destination) {
    const size_t count = SamplesOf(r);
    const uint32_t divisor = r->VertDivisor;
    const VerticalStoreKernel store = r->StoreSamples;
    if (r->DstHeight > r->SrcHeight) {
        const int32_t* pair = r->VertTable + r->TableCursor;
        r->TableCursor += 2;
        const uint32_t leftWeight = static_cast<uint32_t>(pair[0]);
        const uint32_t rightWeight = static_cast<uint32_t>(pair[1]);
        // ResamplerPutLine flips NextBuffer after filling, so it now names the older line, the one
        // the next put overwrites.
        const uint32_t* older = r->LineBuffer[r->NextBuffer];
        const uint32_t* newer = r->LineBuffer[1 - r->NextBuffer];
        if (r->VertDivisorByMultiply.multiplier != 0) {
            store(destination, older, leftWeight, newer, rightWeight, count,
                  r->VertDivisorByMultiply);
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
    } else if (r->VertDivisorByMultiply.multiplier != 0) {
        // The sum is already weighted, so it passes through the two-line kernel with weight 1 and
        // no second line.
        store(destination, r->LineBuffer[0], 1, nullptr, 0, count, r->VertDivisorByMultiply);
    } else {
        const uint32_t* sum = r->LineBuffer[0];
        StoreQuotients<Sample>(destination, count, divisor, [sum](size_t k) { return sum[k]; });
    }
}

} // namespace

// Must run before any line is put or taken, since both steps call through the pointers set here.
void ChooseVerticalStep(Resampler* r, KernelLevel level) {
    const VerticalKernels& kernels = VerticalKernelsFor(level);
    r->StartSum = kernels.startSum;
    r->AddToSum = kernels.addToSum;
    VisitPixelFormat(r->PixelBits, [r, &kernels](auto format) {
        using Sample = typename decltype(format)::Sample;
        // The store kernel and EmitLine are chosen from the same Sample, so both write the same
        // sample width.
        r->StoreSamples = sizeof(Sample) == 1 ? kernels.store8 : kernels.store16;
        r->EmitLine = EmitLine<Sample>;
    });
}

int32_t ResamplerPutLine(Resampler* r, const BYTE* source, int32_t* ready) {
    if (r->DstHeight < r->SrcHeight) {
        if (r->WideSum)
            AccumulateSourceLine(r, source, r->WideSum);
        else
            AccumulateSourceLine(r, source, r->LineBuffer[0]);
    } else if (r->DstHeight > r->SrcHeight) {
        r->HorizontalStep(r, r->LineBuffer[r->NextBuffer], source);
        r->NextBuffer = 1 - r->NextBuffer;
        // Each group in the growing table is a count followed by that many weight pairs. EmitLine
        // moves the cursor over the pairs, so all ready lines must be taken before the next put: a
        // count of 2 at cursor 0 leaves the next count at cursor 5.
        r->LinesReady = r->VertTable[r->TableCursor];
        ++r->TableCursor;
    } else {
        // EmitLine checks WideSum before buffer 0, so WideSum must be null when the heights are
        // equal.
        r->HorizontalStep(r, r->LineBuffer[0], source);
        r->LinesReady = 1;
    }
    ++r->LinesFed;
    *ready = r->LinesReady;
    return 0;
}

int32_t ResamplerGetLine(Resampler* r, BYTE* destination, int32_t* ready) {
    // Once every destination line is taken, a further call succeeds but leaves both `destination`
    // and `*ready` untouched.
    if (r->LinesTaken >= r->DstHeight)
        return 0;
    r->EmitLine(r, destination);
    ++r->LinesTaken;
    --r->LinesReady;
    *ready = r->LinesReady;
    return 0;
}
