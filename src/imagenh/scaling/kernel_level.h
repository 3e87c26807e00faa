// The processor level whose kernels a plan takes: the best the processor runs, read
// once per process, at process attach. Plans read it when they are made; lines never
// ask again.
#ifndef IMAGENH_SCALING_KERNEL_LEVEL_H
#define IMAGENH_SCALING_KERNEL_LEVEL_H

enum class KernelLevel { Portable, Sse2, Avx2 };

// Reads the best level the processor runs; the module entry calls it at process attach.
void ReadProcessorLevel();
// The level in use: the best the processor runs, unless tests chose one.
KernelLevel ActiveKernelLevel();
// For tests that compare the levels; a level the processor lacks is refused (false).
bool SelectKernelLevel(KernelLevel level);
// Back to the best the processor runs.
void ResetKernelLevel();

#endif
