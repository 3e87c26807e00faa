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
