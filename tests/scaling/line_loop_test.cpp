// The line loop that drives the engine for Scale: every line fed and taken in order,
// and the first failure of the engine ends the loop at once and is what it returns (so
// that Scale fails and leaves the record alone).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scaling/line_loop.h"

namespace {

// An engine of four source lines whose puts make 0, 2, 1 and 1 lines ready, failing
// with `code` at put `failingPut` or take `failingTake` (counted from 0; -1 for never).
struct FakeEngine {
    int failingPut = -1;
    int failingTake = -1;
    int32_t code = 0;
    std::vector<size_t> fed;
    std::vector<size_t> taken;

    int32_t Run() {
        static const int32_t readyAfterPut[] = {0, 2, 1, 1};
        return RunLineLoop(
            4,
            [this](size_t i, int32_t* ready) {
                if (static_cast<int>(fed.size()) == failingPut)
                    return code;
                fed.push_back(i);
                *ready = readyAfterPut[i];
                return int32_t{0};
            },
            [this](size_t j, int32_t* ready) {
                if (static_cast<int>(taken.size()) == failingTake)
                    return code;
                taken.push_back(j);
                --*ready;
                return int32_t{0};
            });
    }
};

TEST(LineLoop, FeedsEveryLineAndTakesEachReadyLineInOrder) {
    FakeEngine engine;
    EXPECT_EQ(engine.Run(), 0);
    EXPECT_EQ(engine.fed, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(engine.taken, (std::vector<size_t>{0, 1, 2, 3}));
}

TEST(LineLoop, TheFirstEngineFailureEndsTheLoopAndIsReturned) {
    struct Case {
        int failingPut, failingTake;
        std::vector<size_t> fed, taken;
    };
    const Case cases[] = {
        {0, -1, {}, {}},      {2, -1, {0, 1}, {0, 1}},          {-1, 0, {0, 1}, {}},
        {-1, 1, {0, 1}, {0}}, {-1, 3, {0, 1, 2, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.failingPut = c.failingPut;
        engine.failingTake = c.failingTake;
        engine.code = 769;
        EXPECT_EQ(engine.Run(), 769) << "put " << c.failingPut << ", take " << c.failingTake;
        EXPECT_EQ(engine.fed, c.fed) << "put " << c.failingPut << ", take " << c.failingTake;
        EXPECT_EQ(engine.taken, c.taken) << "put " << c.failingPut << ", take " << c.failingTake;
    }
}

} // namespace
