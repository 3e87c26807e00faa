// The vertical kernel set of each processor level.
#include "scaling/vertical_kernels.h"

const VerticalKernels& VerticalKernelsFor(KernelLevel level) {
    switch (level) {
    case KernelLevel::Avx2:
        return Avx2VerticalKernels();
    case KernelLevel::Sse2:
        return Sse2VerticalKernels();
    default:
        return PortableVerticalKernels();
    }
}
