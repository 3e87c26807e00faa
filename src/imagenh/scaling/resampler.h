// The resampling engine: a plan of weights for each axis, then a line engine that
// turns a stream of source lines into the stream of resized lines, in integer
// arithmetic only. An axis that shrinks is area-averaged, one that grows is
// interpolated linearly, one that keeps its size is copied.
#ifndef IMAGENH_SCALING_RESAMPLER_H
#define IMAGENH_SCALING_RESAMPLER_H

#include <cstdint>

#include "scaling/divisor.h"
#include "scaling/horizontal_kernels.h"
#include "scaling/vertical_kernels.h"
#include "win32.h"

enum : int32_t {
    RESAMPLER_BAD_ARGUMENT = 1776,     // a size is 0 or negative, or the format is unknown
    RESAMPLER_FACTOR_TOO_LARGE = 1777, // the width shrinks from more pixels than the format allows
    RESAMPLER_NO_MEMORY = 769,
};

// Weight unit of the interpolation tables: a pair's two weights add up to it.
constexpr int32_t INTERP_ONE = 65536;

// One destination pixel (or line) of a shrinking axis, in units where one source
// pixel is Dst: FirstWeight + FullCount * Dst + LastWeight = Src.
struct AreaSpan {
    int32_t First;
    int32_t FirstWeight;
    int32_t FullCount;
    int32_t LastWeight;
};

struct Resampler;
// ResamplerFilterRow's work for one format and divisor: the horizontal pass and its division.
using HorizontalStepFunction = void (*)(const Resampler* resampler, uint32_t* values,
                                        const BYTE* source);
// The division and store of one destination line for one sample width.
using EmitLineFunction = void (*)(Resampler* resampler, BYTE* destination);

// The engine's record. It serves exactly one pass over one image.
struct Resampler {
    int32_t PixelBits; // 8, 16 (grey), 24, 48 (three samples per pixel)
    int32_t SrcWidth;
    int32_t SrcHeight;
    int32_t DstWidth;
    int32_t DstHeight;
    int32_t SamplesPerLine; // samples of one destination line
    int32_t LinesFed;
    int32_t LinesTaken;
    int32_t LinesReady;
    // Next word of VertTable to read when the height grows. 64-bit because that table
    // holds SrcHeight + 2 * DstHeight words, more than 32 bits count for the tallest
    // sizes the buffers allow.
    int64_t TableCursor;
    int32_t* HorzTable; // AreaSpan entries (shrink) or interpolation groups (grow)
    int32_t* VertTable;
    uint32_t HorzFactor;  // divisor after the horizontal pass; 1 means none
    uint32_t VertDivisor; // divisor of every destination sample
    int32_t NextBuffer;   // height grows: the buffer the next filtered line goes to
    uint32_t* LineBuffer[2];
    // Height shrinks without the merge and its sums can pass 32 bits: the accumulator,
    // used in place of LineBuffer[0] (which is then not allocated).
    uint64_t* WideSum;
    int32_t ReuseLine; // height shrinks: buffer 1 still owes a share to the next line
    int32_t PendingFirst;
    int32_t PendingFull;
    int32_t PendingLast;
    // HorzFactor and VertDivisor as multiply-and-shift, exact for every sum the engine
    // can form; a multiplier of 0 means the plain division is used instead.
    ExactDivisor HorzFactorByMultiply;
    ExactDivisor VertDivisorByMultiply;
    // Chosen when the plan is made, from the format, the divisors and the processor
    // level, so that no line asks again.
    HorizontalStepFunction HorizontalStep; // ResamplerFilterRow
    HorizontalKernels HorizontalVector;    // only those the sizes let run
    VerticalSumKernel StartSum;
    VerticalSumKernel AddToSum;
    VerticalStoreKernel StoreSamples;
    EmitLineFunction EmitLine;
};

// A growing width of 2 to 65536 source pixels keeps a per-pixel index after its
// interpolation table (see the plan), which the horizontal passes use in place of the groups.
inline bool HasPixelIndex(const Resampler* r) {
    return r->DstWidth > r->SrcWidth && r->SrcWidth >= 2 && r->SrcWidth <= 65536;
}

// Plan. Destination sizes come first. On failure *resampler is null and nothing is
// left allocated.
int32_t ResamplerCreate(Resampler** resampler, int32_t dstWidth, int32_t dstHeight,
                        int32_t srcWidth, int32_t srcHeight, int32_t pixelBits);
int32_t ResamplerDestroy(Resampler** resampler);
// Interpolation table of one growing axis (dst > src) with weight unit `unit`: src
// groups, each a count followed by that many (LeftWeight, RightWeight) pairs.
int32_t ResamplerBuildInterpTable(int32_t* table, int32_t dst, int32_t src, int32_t unit);

// Line engine. Feed SrcHeight lines in order; after each put, take the lines the ready
// count reports before the next put. No pointer to a source line is kept.
int32_t ResamplerPutLine(Resampler* resampler, const BYTE* source, int32_t* ready);
int32_t ResamplerGetLine(Resampler* resampler, BYTE* destination, int32_t* ready);
// Horizontal pass of the record's format into `values`, divided by HorzFactor.
int32_t ResamplerFilterRow(const Resampler* resampler, uint32_t* values, const BYTE* source);

// The plan's divisors from the sizes alone, after the merge rule: what ResamplerCreate
// stores in HorzFactor and VertDivisor (before its limit check), for callers that decide
// from the plan without making one. Sizes are positive and the format is known.
struct PlannedDivisors {
    uint32_t horzFactor;
    uint32_t vertDivisor;
};
PlannedDivisors PlanDivisors(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth,
                             int32_t srcHeight, uint32_t factorLimit);

// Chooses the record's workers (the fields after the divisors) for its format, sizes,
// divisors and the processor level; the sizes, divisors and tables are set.
void ChooseHorizontalStep(Resampler* resampler, KernelLevel level);
void ChooseVerticalStep(Resampler* resampler, KernelLevel level);

#endif
