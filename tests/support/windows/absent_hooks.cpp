// The real platform has no test hooks. Tests that need them skip before calling
// them (REQUIRE_STAND_IN_HOOKS), so these only let the same test sources link;
// the open counts stay zero, which makes OpenCountsSnapshot check nothing.
#include "test_hooks.h"

extern "C" {
void ImagenhTestFailAllocation(uint64_t) {}
uint64_t ImagenhTestAllocationCount(void) {
    return 0;
}
void ImagenhTestFailTranslateColors(uint64_t) {}
void ImagenhTestFailRegistryWrite(uint64_t) {}
ImagenhOpenCounts ImagenhTestOpenCounts(void) {
    return ImagenhOpenCounts{};
}
}
