// Tone curves on float samples followed by the rounding to 16 bits, for curves that
// never fall but where one of their pieces ends: each channel's word changes only at a
// few float values, found once by evaluating the curves themselves, so that a sample's
// word is found among them instead of evaluating the curves again. Around the ends of
// the pieces, where a curve may jump and fall back, every float is evaluated.
#ifndef IMAGENH_PLATFORM_ROUNDED_CURVES_H
#define IMAGENH_PLATFORM_ROUNDED_CURVES_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <lcms2.h>
#include <memory>
#include <vector>

#include "win32.h"

namespace platform {

class RoundedCurves {
  public:
    // The three channels' rounded words for one value given to each channel.
    using Evaluate = std::function<void(float value, WORD words[3])>;

    // Null when a curve is seen to fall, or when memory runs out. `pieceEnds`: the
    // values where a piece of a curve ends.
    static std::unique_ptr<RoundedCurves> Of(const Evaluate& evaluate,
                                             const std::vector<float>& pieceEnds);

    // False for a value beyond the range the steps were found in (never given by a
    // pipeline of profiles, but then the curves are evaluated).
    bool Round(unsigned channel, float value, WORD& word) const {
        const Channel& steps = *channels_[channel];
        uint32_t key = KeyOf(value);
        if (key < kLowestKey || key > kHighestKey)
            return false;
        if (key - steps.irregularFirst < steps.irregularEnd - steps.irregularFirst) {
            for (const Irregular& range : steps.irregular) {
                if (key - range.first < range.words.size()) {
                    word = range.words[key - range.first];
                    return true;
                }
            }
        }
        if (key < steps.first) {
            word = steps.lowest;
            return true;
        }
        if (key >= steps.last) {
            word = steps.highest;
            return true;
        }
        // Within a bucket the steps lie about evenly: the first guess is close.
        uint32_t offset = key - steps.first;
        size_t bucket = offset >> steps.shift;
        unsigned low = steps.buckets[bucket], high = steps.buckets[bucket + 1];
        uint32_t within = offset & ((uint32_t(1) << steps.shift) - 1);
        unsigned at = low + static_cast<unsigned>((uint64_t(within) * (high - low)) >> steps.shift);
        // One step either way without a branch, more in a loop seldom entered; the
        // bucket's first word has its threshold at or below the key.
        at = at + (key >= steps.thresholds[at + 1]) - (key < steps.thresholds[at]);
        while (key < steps.thresholds[at])
            --at;
        while (key >= steps.thresholds[at + 1])
            ++at;
        word = static_cast<WORD>(at);
        return true;
    }

    // Where the pieces of a stage's curves end: curves given by their parameters have
    // two pieces, one beside the other at a value the parameters give (for an inverted
    // curve, the value the curve it inverts gives there); a table is one piece. False
    // for curves of several segments, whose ends are not known.
    static bool PieceEnds(cmsContext context, cmsStage* stage, std::vector<float>& ends);

    // The values where a channel's word changes.
    std::vector<float> Steps(unsigned channel) const;

    // Floats in an unsigned order that is theirs.
    static uint32_t KeyOf(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    }

  private:
    struct Irregular {
        uint32_t first = 0;      // the range's first key
        std::vector<WORD> words; // the word of each key from there
        bool operator==(const Irregular& other) const {
            return first == other.first && words == other.words;
        }
    };
    struct Channel {
        // thresholds[w]: the first key whose word is w or more.
        std::vector<uint32_t> thresholds;
        // The word at the start of each bucket of keys from `first`, and after the last.
        std::vector<WORD> buckets;
        uint32_t first = 0, last = 0; // the first keys of the second and of the last word
        unsigned shift = 0;
        WORD lowest = 0, highest = 0;
        // Keys whose words the steps do not give, in ranges, and the keys they span.
        std::vector<Irregular> irregular;
        uint32_t irregularFirst = UINT32_MAX, irregularEnd = UINT32_MAX;
        bool operator==(const Channel& other) const {
            return thresholds == other.thresholds && lowest == other.lowest &&
                   highest == other.highest && irregular == other.irregular;
        }
    };
    // The keys of -65536 and 65536, far beyond what any stage of profiles gives.
    static constexpr uint32_t kLowestKey = 0x387FFFFFu, kHighestKey = 0xC7800000u;

    std::vector<std::unique_ptr<Channel>> distinct_;
    const Channel* channels_[3] = {};
};

} // namespace platform

#endif
