// The memo's judge on windows whose cost is given: it settles on the quicker way and
// follows a page whose colours change, trying the slower way seldom.
#include <gtest/gtest.h>

#include <functional>

#include "color/memo_judge.h"

namespace {

using platform::MemoJudge;

// What a window costs each way, and how many of its colours the memo holds.
struct WindowCost {
    uint64_t memo, evaluation;
    uint32_t held = MemoJudge::kWindow;
};

// Gives `windows` windows to the judge; the count of those that consulted the memo.
uint64_t Windows(MemoJudge& judge, uint64_t windows,
                 const std::function<WindowCost(uint64_t)>& cost) {
    uint64_t consulted = 0;
    for (uint64_t w = 0; w < windows; ++w) {
        WindowCost window = cost(w);
        bool consulting = judge.Consulting();
        consulted += consulting ? 1 : 0;
        bool ended = false;
        uint32_t misjudgedEnds = 0; // colours whose end of the window was not foreseen
        for (uint32_t c = 0; c < MemoJudge::kWindow; ++c) {
            bool ending = judge.Ending();
            ended = judge.Count(consulting && c < window.held);
            misjudgedEnds += ending != ended ? 1 : 0;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(misjudgedEnds, 0u);
        judge.Judge(consulting ? window.memo : window.evaluation);
    }
    return consulted;
}

TEST(MemoJudge, KeepsAQuickerMemoAndTriesTheEvaluationSeldom) {
    MemoJudge judge;
    uint64_t consulted = Windows(judge, 4096, [](uint64_t) { return WindowCost{50, 100}; });
    EXPECT_GT(consulted, 4096u - 4096u / 100);
    EXPECT_LT(consulted, 4096u);
}

TEST(MemoJudge, LeavesASlowerMemoAloneThoughItHoldsMostColours) {
    MemoJudge judge;
    uint64_t consulted = Windows(judge, 4096, [](uint64_t) {
        return WindowCost{200, 100, MemoJudge::kWindow / 100 * 85};
    });
    // The windows of the cold memo, one of the first round, then ever fewer.
    EXPECT_LT(consulted, MemoJudge::kWarmingWindows + 1 + 4096u / 100);
}

TEST(MemoJudge, GivesUpAColdMemoThatHoldsNothing) {
    MemoJudge judge;
    uint64_t consulted = Windows(judge, 512, [](uint64_t) { return WindowCost{300, 100, 0}; });
    EXPECT_LT(consulted, 8u);
}

TEST(MemoJudge, FollowsAPageWhoseColoursChange) {
    // A smooth picture, then noise, then the smooth picture again.
    auto cost = [](uint64_t w) {
        bool noisy = w >= 2048 && w < 4096;
        return noisy ? WindowCost{200, 100} : WindowCost{50, 100};
    };
    MemoJudge judge;
    Windows(judge, 2048, cost);
    uint64_t duringNoise = Windows(judge, 2048, [&](uint64_t w) { return cost(2048 + w); });
    uint64_t afterNoise = Windows(judge, 2048, [&](uint64_t w) { return cost(4096 + w); });
    // Within two longest rounds of each change.
    EXPECT_LT(duringNoise, 2u * MemoJudge::kLongestRound);
    EXPECT_GT(afterNoise, 2048u - 2u * MemoJudge::kLongestRound);
}

} // namespace
