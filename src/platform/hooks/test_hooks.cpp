// The hooks over the stand-in's counters; linked only into its test build.
#include "test_hooks.h"

#include "hooks/counters.h"

namespace {

// Makes the nth counted call from now fail; 0 turns failing off.
void FailCallFromNow(std::atomic<uint64_t>& failAt, const std::atomic<uint64_t>& calls,
                     uint64_t n) {
    // The target is an absolute number: after 10 counted calls, n = 1 stores 11, which the next
    // call reaches. Later calls count past it, so one request fails one call.
    failAt = n == 0 ? 0 : calls.load() + n;
}

} // namespace

extern "C" {

void ImagenhTestFailAllocation(uint64_t n) {
    platform::Counters& c = platform::counters();
    FailCallFromNow(c.failAllocationAt, c.allocations, n);
}

uint64_t ImagenhTestAllocationCount(void) {
    return platform::counters().allocations.load();
}

void ImagenhTestFailTranslateColors(uint64_t n) {
    platform::Counters& c = platform::counters();
    // This counter stands still while the target is 0, so n counts the translations made after
    // this request, and counting goes on after the failure until 0 is asked for.
    FailCallFromNow(c.failTranslateAt, c.translateCalls, n);
}

void ImagenhTestFailRegistryWrite(uint64_t n) {
    platform::Counters& c = platform::counters();
    FailCallFromNow(c.failRegistryWriteAt, c.registryWrites, n);
}

// Each counter is loaded separately, so the figures belong together only while no other thread
// opens or closes anything.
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
