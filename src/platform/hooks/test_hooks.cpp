#include "test_hooks.h"

#include "hooks/counters.h"

namespace platform {

Counters& counters() {
    static Counters instance;
    return instance;
}

bool NextAllocationFails() {
    Counters& c = counters();
    uint64_t number = c.allocations.fetch_add(1) + 1;
    return number == c.failAllocationAt.load();
}

bool NextTranslateFails() {
    Counters& c = counters();
    uint64_t number = c.translateCalls.fetch_add(1) + 1;
    return number == c.failTranslateAt.load();
}

bool NextRegistryWriteFails() {
    Counters& c = counters();
    uint64_t number = c.registryWrites.fetch_add(1) + 1;
    return number == c.failRegistryWriteAt.load();
}

} // namespace platform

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
