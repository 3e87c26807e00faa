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
    Counters& c = instance;
    if (c.failTranslateAt.load(std::memory_order_relaxed) == 0)
        return false;
    uint64_t number = c.translateCalls.fetch_add(1) + 1;
    return number == c.failTranslateAt.load();
}

bool NextRegistryWriteFails() {
    Counters& c = counters();
    uint64_t number = c.registryWrites.fetch_add(1) + 1;
    return number == c.failRegistryWriteAt.load();
}

} // namespace platform
