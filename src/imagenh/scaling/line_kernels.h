// The engine's per-line loops over 32-bit values: the vertical sums, the divisions by
// the plan's divisors, and the stores of finished samples. One portable set, which is
// the reference, and vector sets chosen once from what the processor supports; every
// set gives the same values bit for bit.
#ifndef IMAGENH_SCALING_LINE_KERNELS_H
#define IMAGENH_SCALING_LINE_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "scaling/exact_divisor.h"
#include "win32.h"

struct LineKernels {
    // sum[k] = weight * line[k]
    void (*startSum)(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight);
    // sum[k] += weight * line[k]
    void (*addToSum)(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight);
    // values[k] /= divisor
    void (*divide)(uint32_t* values, size_t count, ExactDivisor divisor);
    // 8- or 16-bit samples of (leftWeight * older[k] + rightWeight * newer[k]) / divisor;
    // a weight of 0 reads nothing from its line. Plain quotients pass weight 1 and 0.
    void (*store8)(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                   const uint32_t* newer, uint32_t rightWeight, size_t count, ExactDivisor divisor);
    void (*store16)(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                    const uint32_t* newer, uint32_t rightWeight, size_t count, ExactDivisor divisor);
};

enum class KernelLevel { Portable, Sse2, Avx2 };

// The level in use: the best the processor runs, unless tests chose one.
KernelLevel ActiveKernelLevel();
const LineKernels& ActiveLineKernels();
// For tests that compare the levels; a level the processor lacks is refused (false).
bool SelectKernelLevel(KernelLevel level);
// Back to the best the processor runs.
void ResetKernelLevel();

const LineKernels& PortableLineKernels();
const LineKernels& Sse2LineKernels();
const LineKernels& Avx2LineKernels();

#endif
