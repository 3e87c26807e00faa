/*
 * Checks the global memory calls for fixed blocks: zeroed content, the way back from block to
 * handle, and the errors of refused or failed requests.
 */
#include <gtest/gtest.h>

#include "leak_check.h"
#include "platform_leg.h"
#include "win32.h"

namespace {

TEST(GlobalMemory, ZeroInitBlockIsZeroAndItsHandleFreesIt) {
    OpenCountsSnapshot counts;
    // GMEM_FIXED is 0, so GPTR and GMEM_ZEROINIT both ask for a fixed, zeroed block.
    for (UINT flags : {static_cast<UINT>(GMEM_ZEROINIT), static_cast<UINT>(GPTR)}) {
        auto* block = static_cast<BYTE*>(GlobalAlloc(flags, 328));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 328; ++i)
            ASSERT_EQ(block[i], 0) << i;
        HGLOBAL handle = GlobalHandle(block);
        // The handle of a fixed block is its own address, and GlobalFree returns null when it
        // succeeds.
        EXPECT_EQ(handle, static_cast<HGLOBAL>(block));
        EXPECT_EQ(GlobalFree(handle), nullptr);
    }
    counts.Verify();
}

TEST(GlobalMemory, MoveableBlocksAreRefused) {
    STAND_IN_ONLY("only fixed blocks are implemented; Windows gives moveable ones too");
    OpenCountsSnapshot counts;
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    counts.Verify();
}

TEST(GlobalMemory, SharesTheAllocationFailureHook) {
    REQUIRE_STAND_IN_HOOKS();
    OpenCountsSnapshot counts;
    // The next allocation fails, which shows that GlobalAlloc is counted by the same hook as the
    // library's objects.
    ImagenhTestFailAllocation(1);
    EXPECT_EQ(GlobalAlloc(GPTR, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    ImagenhTestFailAllocation(0);
    counts.Verify();
}

} // namespace
