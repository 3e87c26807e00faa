// The vertical step's loops over lines of 32-bit values: the weighted sums of filtered
// lines and the stores of finished samples. One portable set, which is the reference,
// and vector sets for the processor levels; every set gives the same values bit for bit.
#ifndef IMAGENH_SCALING_VERTICAL_KERNELS_H
#define IMAGENH_SCALING_VERTICAL_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "scaling/divisor.h"
#include "scaling/kernel_level.h"
#include "win32.h"

// sum[k] = weight * line[k], or sum[k] += weight * line[k]
using VerticalSumKernel = void (*)(uint32_t* sum, const uint32_t* line, size_t count,
                                   uint32_t weight);
// 8- or 16-bit samples of (leftWeight * older[k] + rightWeight * newer[k]) / divisor;
// a weight of 0 reads nothing from its line. Plain quotients pass weight 1 and 0.
using VerticalStoreKernel = void (*)(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                                     const uint32_t* newer, uint32_t rightWeight, size_t count,
                                     ExactDivisor divisor);

struct VerticalKernels {
    VerticalSumKernel startSum;
    VerticalSumKernel addToSum;
    VerticalStoreKernel store8;
    VerticalStoreKernel store16;
};

const VerticalKernels& VerticalKernelsFor(KernelLevel level);

const VerticalKernels& PortableVerticalKernels();
const VerticalKernels& Sse2VerticalKernels();
const VerticalKernels& Avx2VerticalKernels();

#endif
