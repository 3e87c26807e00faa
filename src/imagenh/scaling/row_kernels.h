// Vector forms of the horizontal passes where they pay; the portable passes in
// resampler_rows.cpp are the reference and serve every format and level.
#ifndef IMAGENH_SCALING_ROW_KERNELS_H
#define IMAGENH_SCALING_ROW_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "scaling/exact_divisor.h"
#include "win32.h"

// A growing width with its per-pixel index (see HasPixelIndex): for destination pixels
// from 0, values = ((INTERP_ONE - R) * S[q] + R * S[q + 1]) >> shift. Returns the first
// pixel it did not do; it leaves the pixels whose reads would come near the line's end.
using GrowRowKernel = size_t (*)(const uint32_t* index, size_t dstWidth, size_t srcWidth,
                                 const BYTE* source, uint32_t* values, uint32_t shift);

// A shrinking width of less than two source pixels per destination pixel (every span
// has FullCount 0 or 1), for the spans from 0: values = FirstWeight * S[F] +
// FullCount * DstWidth * S[F + 1] + LastWeight * S[F + FullCount + 1], divided by
// `quotient` when one is given. Returns the first span it did not do; it leaves at least
// the last one.
using ShrinkRowKernel = size_t (*)(const int32_t* spans, size_t dstWidth, size_t srcWidth,
                                   const BYTE* source, uint32_t* values, const ExactDivisor* quotient);

struct RowKernels {
    // By sample bytes - 1, then grey (0) or colour (1); null where the level has none.
    GrowRowKernel grow[2][2];
    ShrinkRowKernel shrink[2][2];
};

const RowKernels& ActiveRowKernels();

#endif
