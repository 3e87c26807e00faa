#include "hooks/counters.h"

namespace platform {

namespace {

// Constant-initialised, so that the check of every translated colour needs no guard.
Counters instance;

// Counts this call and says whether it is the one a test asked to fail.
bool CountedCallFails(std::atomic<uint64_t>& calls, const std::atomic<uint64_t>& failAt) {
    return calls.fetch_add(1) + 1 == failAt.load();
}

} // namespace

Counters& counters() {
    return instance;
}

bool NextAllocationFails() {
    return CountedCallFails(instance.allocations, instance.failAllocationAt);
}

// Calls are counted only while a failure is asked for: a shared counter bumped on every
// call would be fought over by every thread that translates.
bool NextTranslateFails() {
    if (instance.failTranslateAt.load(std::memory_order_relaxed) == 0)
        return false;
    return CountedCallFails(instance.translateCalls, instance.failTranslateAt);
}

bool NextRegistryWriteFails() {
    return CountedCallFails(instance.registryWrites, instance.failRegistryWriteAt);
}

} // namespace platform
