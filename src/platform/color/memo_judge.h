// Whether a transform with its own evaluation consults its memo, judged by what windows
// of colours cost. A colour the memo holds is quick only while its slot is in the
// processor's cache, and the share of colours held does not tell when it is: on a scan
// with noise of 12 levels the memo holds 85 colours in a hundred and is twice as slow as
// evaluating every colour, while a smooth picture holding fewer is three times quicker.
// So the judge times its windows, and in every round of them gives one window to the
// way it did not choose: whichever was quicker is chosen for the next round. Rounds that
// keep the choice grow longer, so that a way that keeps losing is seldom tried.
#ifndef IMAGENH_PLATFORM_MEMO_JUDGE_H
#define IMAGENH_PLATFORM_MEMO_JUDGE_H

#include <cstdint>

namespace platform {

class MemoJudge {
  public:
    static constexpr uint32_t kWindow = 1u << 12; // colours
    // Windows of a cold memo, still taking a page's first colours: it is consulted while
    // it holds one colour in ten, and then compared. The rounds that follow, the other
    // way's window first, from 16 windows to 256.
    static constexpr uint32_t kWarmingWindows = 32, kFirstRound = 16, kLongestRound = 256;

    bool Consulting() const { return consulting_; }

    // Counts a colour, held or not; true when it ends a window, to be judged.
    bool Count(bool held) {
        hits_ += held ? 1 : 0;
        return ++lookups_ == kWindow;
    }

    // Whether the next colour counted ends the window.
    bool Ending() const { return lookups_ + 1 == kWindow; }

    // Ends the window just counted, which took `nanoseconds`.
    void Judge(uint64_t nanoseconds);

  private:
    bool consulting_ = true; // in the window being counted
    bool memoChosen_ = true; // for the round's windows but its first
    uint32_t lookups_ = 0, hits_ = 0;
    uint32_t warmingWindows_ = kWarmingWindows; // still to come
    uint32_t round_ = kFirstRound, place_ = 0;  // windows of the round, and where it is
    uint64_t otherNanoseconds_ = 0, chosenNanoseconds_ = 0;
};

} // namespace platform

#endif
