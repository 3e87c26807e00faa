// Asserts that a test leaves no heap block, key, profile, transform, global block or
// file search open in the stand-in.
#ifndef IMAGENH_TEST_LEAK_CHECK_H
#define IMAGENH_TEST_LEAK_CHECK_H

#include <gtest/gtest.h>

#include "test_hooks.h"

#ifdef _WIN32
// The real platform has no test hooks: tests that need them are skipped there.
#define REQUIRE_STAND_IN_HOOKS() GTEST_SKIP() << "needs the stand-in's test hooks"
#else
#define REQUIRE_STAND_IN_HOOKS() static_cast<void>(0)
#endif

// Takes the counts when constructed; Verify compares the counts now with them.
class OpenCountsSnapshot {
  public:
    OpenCountsSnapshot() : before_(ImagenhTestOpenCounts()) {}
    void Verify() const {
        ImagenhOpenCounts now = ImagenhTestOpenCounts();
        EXPECT_EQ(now.heapBlocks, before_.heapBlocks) << "heap blocks";
        EXPECT_EQ(now.keyHandles, before_.keyHandles) << "key handles";
        EXPECT_EQ(now.profiles, before_.profiles) << "profiles";
        EXPECT_EQ(now.transforms, before_.transforms) << "transforms";
        EXPECT_EQ(now.globalBlocks, before_.globalBlocks) << "global blocks";
        EXPECT_EQ(now.findHandles, before_.findHandles) << "file searches";
    }

  private:
    ImagenhOpenCounts before_;
};

#endif
