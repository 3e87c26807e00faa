// The processor level, read once per process at process attach from the processor's
// features. A fact of the machine read before any export runs needs no lock and no
// guarded static, and so leaves nothing behind when the library is unloaded.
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

KernelLevel g_bestLevel = KernelLevel::Portable;

// Set only by tests, between scalings; 0 means the best level.
int g_chosenLevel = 0;

} // namespace

void ReadProcessorLevel() {
    g_bestLevel = ProcessorLevel();
}

KernelLevel ActiveKernelLevel() {
    return g_chosenLevel ? static_cast<KernelLevel>(g_chosenLevel - 1) : g_bestLevel;
}

bool SelectKernelLevel(KernelLevel level) {
    if (static_cast<int>(level) > static_cast<int>(g_bestLevel))
        return false;
    g_chosenLevel = static_cast<int>(level) + 1;
    return true;
}

void ResetKernelLevel() {
    g_chosenLevel = 0;
}
