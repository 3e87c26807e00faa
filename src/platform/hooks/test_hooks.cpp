#include "test_hooks.h"

#include "hooks/counters.h"

namespace platform {

namespace {
// Constant-initialised, so that the check of every translated colour needs no guard.
Counters instance;
} // namespace

Counters& counters() {
    return instance;
}

bool NextAllocationFails() {
    Counters& c = counters();
    uint64_t number = c.allocations.fetch_add(1) + 1;
    return number == c.failAllocationAt.load();
}

// Calls are counted only while a failure is asked for: a shared counter bumped on every
// call would be fought over by every thread that translates.
bool NextTranslateFails() {
    Counters& c = counters();
    if (c.failTranslateAt.load(std::memory_order_relaxed) == 0)
        return false;
    uint64_t number = c.translateCalls.fetch_add(1) + 1;
    return number == c.failTranslateAt.load();
}

} // namespace platform

extern "C" {

void ImagenhTestFailAllocation(uint64_t n) {
    platform::Counters& c = platform::counters();
    c.failAllocationAt = n == 0 ? 0 : c.allocations.load() + n;
}

uint64_t ImagenhTestAllocationCount(void) {
    return platform::counters().allocations.load();
}

void ImagenhTestFailTranslateColors(uint64_t n) {
    platform::Counters& c = platform::counters();
    c.failTranslateAt = n == 0 ? 0 : c.translateCalls.load() + n;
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
