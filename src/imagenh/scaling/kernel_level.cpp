// Picks the kernel set once per process from the processor's features.
#include "scaling/line_kernels.h"

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

KernelLevel BestLevel() {
    static const KernelLevel best = ProcessorHasAvx2() ? KernelLevel::Avx2 : KernelLevel::Portable;
    return best;
}

// Set only by tests, between scalings; 0 means the best level.
int g_chosenLevel = 0;

} // namespace

KernelLevel ActiveKernelLevel() {
    return g_chosenLevel ? static_cast<KernelLevel>(g_chosenLevel - 1) : BestLevel();
}

const LineKernels& ActiveLineKernels() {
    return ActiveKernelLevel() == KernelLevel::Avx2 ? Avx2LineKernels() : PortableLineKernels();
}

bool SelectKernelLevel(KernelLevel level) {
    if (level == KernelLevel::Avx2 && BestLevel() != KernelLevel::Avx2)
        return false;
    g_chosenLevel = static_cast<int>(level) + 1;
    return true;
}

void ResetKernelLevel() { g_chosenLevel = 0; }
