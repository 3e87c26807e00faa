// The reference loops: plain C++ that the compiler may vectorise for the base
// instruction set.
#include "scaling/sample_access.h"
#include "scaling/vertical_kernels.h"

namespace {

// Overwrites whatever sum held, so a run of AddToSum calls can follow without clearing it first.
// Products wrap modulo 2^32, as the vector sets' low multiplies do.
void StartSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    for (size_t k = 0; k < count; ++k)
        sum[k] = weight * line[k];
}

void AddToSum(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    for (size_t k = 0; k < count; ++k)
        sum[k] += weight * line[k];
}

// With weights 1 and 3, values 50 and 90 and divisor 4, the sum is 320 and the stored sample 80.
template <typename Sample>
void Store(BYTE* destination, const uint32_t* older, uint32_t leftWeight, const uint32_t* newer,
           uint32_t rightWeight, size_t count, ExactDivisor divisor) {
    for (size_t k = 0; k < count; ++k) {
        uint32_t sum = 0;
        // The test guards the read itself: older may be unreadable when its weight is 0.
        if (leftWeight != 0)
            sum += leftWeight * older[k];
        if (rightWeight != 0)
            sum += rightWeight * newer[k];
        StoreSample<Sample>(destination, k, DivideExact(sum, divisor));
    }
}

const VerticalKernels kPortable = {StartSum, AddToSum, Store<uint8_t>, Store<uint16_t>};

} // namespace

const VerticalKernels& PortableVerticalKernels() {
    return kPortable;
}
