// Vector forms of the horizontal passes where they pay; the portable passes in
// resampler_horizontal.cpp are the reference and serve every format and level.
#ifndef IMAGENH_SCALING_HORIZONTAL_KERNELS_H
#define IMAGENH_SCALING_HORIZONTAL_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "scaling/divisor.h"
#include "scaling/kernel_level.h"
#include "scaling/pixel_format.h"
#include "win32.h"

// A growing width with its per-pixel index (see HasPixelIndex): for destination pixels
// from 0, values = ((INTERP_ONE - R) * S[q] + R * S[q + 1]) >> shift. Returns the first
// pixel it did not do; it leaves the pixels whose reads would come near the line's end.
using GrowHorizontalKernel = size_t (*)(const uint32_t* index, size_t dstWidth, size_t srcWidth,
                                        const BYTE* source, uint32_t* values, uint32_t shift);

// A shrinking width of less than two source pixels per destination pixel (every span
// has FullCount 0 or 1), for the spans from 0: values = FirstWeight * S[F] +
// FullCount * DstWidth * S[F + 1] + LastWeight * S[F + FullCount + 1], divided by
// `quotient` when one is given. Returns the first span it did not do; it leaves at least
// the last one.
using ShrinkHorizontalKernel = size_t (*)(const int32_t* spans, size_t dstWidth, size_t srcWidth,
                                          const BYTE* source, uint32_t* values,
                                          const ExactDivisor* quotient);

// Null where the level has no vector form for the format.
struct HorizontalKernels {
    GrowHorizontalKernel grow;
    ShrinkHorizontalKernel shrink;
};

template <typename Format> HorizontalKernels Avx2HorizontalKernels();
template <> HorizontalKernels Avx2HorizontalKernels<Gray8>();
template <> HorizontalKernels Avx2HorizontalKernels<Gray16>();
template <> HorizontalKernels Avx2HorizontalKernels<Rgb24>();
template <> HorizontalKernels Avx2HorizontalKernels<Rgb48>();

template <typename Format> HorizontalKernels HorizontalKernelsFor(KernelLevel level) {
    return level == KernelLevel::Avx2 ? Avx2HorizontalKernels<Format>() : HorizontalKernels{};
}

#endif
