// The stand-in heap's kept block: the last large block freed (32 MB up to 512 MB) stays
// held for the next large allocation it fits, and nothing larger is held after use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "leak_check.h"
#include "platform_leg.h"
#include "win32.h"

namespace {

constexpr SIZE_T kMB = SIZE_T{1} << 20;

// Resident memory of the process, from the kernel's account of it.
uint64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Allocates `bytes`, writes its first `touched` bytes and frees it; the resident memory
// the free gave back.
int64_t BytesGivenBackByFreeing(SIZE_T bytes, SIZE_T touched) {
    auto* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (!block)
        return -1;
    std::memset(block, 0x5A, touched);
    const uint64_t before = ResidentBytes();
    HeapFree(GetProcessHeap(), 0, block);
    return static_cast<int64_t>(before) - static_cast<int64_t>(ResidentBytes());
}

TEST(ProcessHeap, AKeptBlockServesTheNextLargeAllocationItFits) {
    STAND_IN_ONLY("the kept block is the stand-in's own");
    OpenCountsSnapshot counts;
    void* first = HeapAlloc(GetProcessHeap(), 0, 100 * kMB);
    ASSERT_NE(first, nullptr);
    HeapFree(GetProcessHeap(), 0, first);
    // Up to twice the asked size is handed out again; the block is not zeroed then.
    void* second = HeapAlloc(GetProcessHeap(), 0, 60 * kMB);
    EXPECT_EQ(second, first);
    HeapFree(GetProcessHeap(), 0, second);
    void* zeroed = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 90 * kMB);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed, first);
    const auto* bytes = static_cast<const BYTE*>(zeroed);
    for (SIZE_T k = 0; k < 90 * kMB; k += 4096)
        ASSERT_EQ(bytes[k], 0) << k;
    HeapFree(GetProcessHeap(), 0, zeroed);
    counts.Verify();
}

// What stays resident after use is bounded: a block of 512 MB or less (its capacity,
// the asked size rounded up to whole 2 MB pages) is held, a larger one is given back.
TEST(ProcessHeap, OnlyBlocksUpTo512MBStayHeldAfterUse) {
    STAND_IN_ONLY("the kept block is the stand-in's own");
    OpenCountsSnapshot counts;
    const SIZE_T touched = 64 * kMB;
    const int64_t keptGivenBack = BytesGivenBackByFreeing(500 * kMB, touched);
    ASSERT_GE(keptGivenBack, -static_cast<int64_t>(touched)) << "allocation failed";
    EXPECT_LT(keptGivenBack, static_cast<int64_t>(touched / 4));
    // The kept 500 MB block does not fit and is given back when this one is made.
    const int64_t largeGivenBack = BytesGivenBackByFreeing(520 * kMB, touched);
    EXPECT_GE(largeGivenBack, static_cast<int64_t>(touched * 3 / 4));
    counts.Verify();
}

} // namespace
