/*
 * Compares the costs of consulting the memo and of evaluating: after warming, a round's first
 * window tries the way not chosen, the rest the chosen one, and the times decide the next round.
 */
#include "color/memo_judge.h"

#include <algorithm>

namespace platform {

void MemoJudge::Judge(uint64_t nanoseconds) {
    uint32_t hits = hits_;
    lookups_ = hits_ = 0;
    if (warmingWindows_ > 0) {
        // At least 409 of 4096 lookups must hit; once a window falls short, consulting stays off
        // until warming ends.
        memoChosen_ = consulting_ = consulting_ && hits >= kWindow / 10;
        if (--warmingWindows_ == 0)
            consulting_ = !memoChosen_;
        return;
    }
    if (place_++ == 0) {
        otherNanoseconds_ = nanoseconds;
        chosenNanoseconds_ = 0;
        consulting_ = memoChosen_;
        return;
    }
    chosenNanoseconds_ += nanoseconds;
    if (place_ < round_)
        return;
    // The other way's window against the mean of the chosen way's.
    bool quicker = otherNanoseconds_ * (round_ - 1) < chosenNanoseconds_;
    memoChosen_ = memoChosen_ != quicker;
    round_ = quicker ? kFirstRound : std::min(2 * round_, kLongestRound);
    place_ = 0;
    consulting_ = !memoChosen_;
}

} // namespace platform
