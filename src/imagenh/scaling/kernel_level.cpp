// Picks the processor level once per process from the processor's features.
#include "scaling/kernel_level.h"

namespace {

KernelLevel ProcessorLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return KernelLevel::Avx2;
    if (__builtin_cpu_supports("sse2"))
        return KernelLevel::Sse2;
#endif
    return KernelLevel::Portable;
}

KernelLevel BestLevel() {
    static const KernelLevel best = ProcessorLevel();
    return best;
}

// Set only by tests, between scalings; 0 means the best level.
int g_chosenLevel = 0;

} // namespace

KernelLevel ActiveKernelLevel() {
    return g_chosenLevel ? static_cast<KernelLevel>(g_chosenLevel - 1) : BestLevel();
}

bool SelectKernelLevel(KernelLevel level) {
    if (static_cast<int>(level) > static_cast<int>(BestLevel()))
        return false;
    g_chosenLevel = static_cast<int>(level) + 1;
    return true;
}

void ResetKernelLevel() { g_chosenLevel = 0; }
