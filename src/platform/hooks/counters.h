// Counters behind the test hooks, shared by the services of the stand-in.
#ifndef IMAGENH_PLATFORM_COUNTERS_H
#define IMAGENH_PLATFORM_COUNTERS_H

#include <atomic>
#include <cstdint>

namespace platform {

struct Counters {
    std::atomic<int64_t> heapBlocks{0};
    std::atomic<int64_t> keyHandles{0};
    std::atomic<int64_t> profiles{0};
    std::atomic<int64_t> transforms{0};
    std::atomic<int64_t> globalBlocks{0};
    std::atomic<int64_t> findHandles{0};
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> failAllocationAt{0}; // absolute allocation number, 0 = never
    std::atomic<uint64_t> translateCalls{0};
    std::atomic<uint64_t> failTranslateAt{0}; // absolute call number, 0 = never
    std::atomic<uint64_t> registryWrites{0};
    std::atomic<uint64_t> failRegistryWriteAt{0}; // absolute call number, 0 = never
};

// Constant-initialised, so that the check of every translated colour needs no guard.
extern Counters theCounters;

inline Counters& counters() {
    return theCounters;
}

// True when this call is the one a test asked to fail; counts the call either way.
bool NextAllocationFails();
bool NextRegistryWriteFails();
bool CountedTranslateFails();

// Translations are counted only while a failure is asked for: a shared counter bumped on
// every call would be fought over by every thread that translates. Checked inline, as
// every colour is.
inline bool NextTranslateFails() {
    return theCounters.failTranslateAt.load(std::memory_order_relaxed) != 0 &&
           CountedTranslateFails();
}

} // namespace platform

#endif
