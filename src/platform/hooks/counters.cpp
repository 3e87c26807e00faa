#include "hooks/counters.h"

namespace platform {

Counters theCounters;

namespace {

// Counts this call and says whether it is the one a test asked to fail.
bool CountedCallFails(std::atomic<uint64_t>& calls, const std::atomic<uint64_t>& failAt) {
    return calls.fetch_add(1) + 1 == failAt.load();
}

} // namespace

bool NextAllocationFails() {
    return CountedCallFails(theCounters.allocations, theCounters.failAllocationAt);
}

bool CountedTranslateFails() {
    return CountedCallFails(theCounters.translateCalls, theCounters.failTranslateAt);
}

bool NextRegistryWriteFails() {
    return CountedCallFails(theCounters.registryWrites, theCounters.failRegistryWriteAt);
}

} // namespace platform
