// The hooks over the stand-in's counters; linked only into its test build.
#include "test_hooks.h"

#include "hooks/counters.h"

extern "C" {

void ImagenhTestFailAllocation(uint64_t n) {
    platform::Counters& c = platform::counters();
    c.failAllocationAt = n == 0 ? 0 : c.allocations.load() + n;
}

uint64_t ImagenhTestAllocationCount(void) { return platform::counters().allocations.load(); }

void ImagenhTestFailTranslateColors(uint64_t n) {
    platform::Counters& c = platform::counters();
    c.failTranslateAt = n == 0 ? 0 : c.translateCalls.load() + n;
}

void ImagenhTestFailRegistryWrite(uint64_t n) {
    platform::Counters& c = platform::counters();
    c.failRegistryWriteAt = n == 0 ? 0 : c.registryWrites.load() + n;
}

ImagenhOpenCounts ImagenhTestOpenCounts(void) {
    platform::Counters& c = platform::counters();
    ImagenhOpenCounts counts;
    counts.heapBlocks = c.heapBlocks.load();
    counts.keyHandles = c.keyHandles.load();
    counts.profiles = c.profiles.load();
    counts.transforms = c.transforms.load();
    counts.globalBlocks = c.globalBlocks.load();
    counts.findHandles = c.findHandles.load();
    return counts;
}
}
