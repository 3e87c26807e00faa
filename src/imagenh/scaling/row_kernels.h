// Vector forms of the horizontal passes where they pay; the portable passes in
// resampler_rows.cpp are the reference and serve every format and level.
#ifndef IMAGENH_SCALING_ROW_KERNELS_H
#define IMAGENH_SCALING_ROW_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "win32.h"

// A growing width with at least two source pixels: for destination pixels from .. to - 1,
// values = LeftWeight * S[g - 1] + RightWeight * S[g], with g the pixel's group from the
// index after the table and the pair at word 2 * k + g + 1. Returns the first pixel it
// did not do (the caller finishes the line), which leaves reads near the line's end to
// the portable pass.
using GrowRowKernel = size_t (*)(const int32_t* table, const int32_t* groups, size_t dstWidth,
                                 size_t srcWidth, const BYTE* source, uint32_t* values);

// A shrinking width of less than two source pixels per destination pixel (every span
// has FullCount 0 or 1), for the spans from 0: values = FirstWeight * S[F] +
// FullCount * DstWidth * S[F + 1] + LastWeight * S[F + FullCount + 1]. Returns the
// first span it did not do; it leaves at least the last one.
using ShrinkRowKernel = size_t (*)(const int32_t* spans, size_t dstWidth, size_t srcWidth,
                                   const BYTE* source, uint32_t* values);

struct RowKernels {
    GrowRowKernel growRgb24; // null where the level has none
    ShrinkRowKernel shrink[2][2]; // by sample bytes - 1, then grey (0) or colour (1)
};

const RowKernels& ActiveRowKernels();

#endif
