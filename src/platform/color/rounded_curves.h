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
    // The keys of -65536 and 65536, far beyond what any stage of profiles gives.
    static constexpr uint32_t kLowestKey = 0x387FFFFFu, kHighestKey = 0xC7800000u;

    // The three channels' rounded words for one value given to each channel.
    using Evaluate = std::function<void(float value, WORD words[3])>;

    // Null when a curve is seen to fall, or when memory runs out. `pieceEnds`: the
    // values where a piece of a curve ends.
    static std::unique_ptr<RoundedCurves> Of(const Evaluate& evaluate,
                                             const std::vector<float>& pieceEnds);

    // A channel's word as its bucket gives it, without a branch: `met` gathers the
    // buckets, so that Searches() tells whether any of them searches instead (then
    // Round() gives the word). Every quarter has its buckets: those below the first
    // step and from the last (common: colours out of the gamut) one bucket of the
    // lowest or highest word, those beyond the range one that says so, so no key takes
    // a branch of its own.
    WORD Quick(unsigned channel, float value, uint32_t& met) const {
        const Channel& steps = *channels_[channel];
        uint32_t key = KeyOf(value);
        uint32_t quarter = steps.quarters[key >> kQuarterBits];
        uint32_t bucket = steps.buckets[(quarter >> kShiftBits) +
                                        ((key & kWithinQuarter) >> (quarter & kShiftMask))];
        met |= bucket;
        return static_cast<WORD>((bucket & 0xFFFF) + ((key & kStepBits) >= (bucket >> 16)));
    }
    static bool Searches(uint32_t met) { return (met & kSearched) != 0; }

    // False for a value beyond the range the steps were found in (never given by a
    // pipeline of profiles, but then the curves are evaluated).
    bool Round(unsigned channel, float value, WORD& word) const {
        uint32_t bucket = 0;
        word = Quick(channel, value, bucket);
        return !Searches(bucket) || Search(*channels_[channel], KeyOf(value), bucket, word);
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
        // Negative floats' bits all inverted, the others' sign set.
        return bits ^ (uint32_t(int32_t(bits) >> 31) | 0x80000000u);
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
        // Each quarter of keys (their top 11 bits: the floats of one sign and exponent
        // whose mantissas start alike) where the words step, or that holds keys the
        // steps do not give, is split in buckets of its own width, so that a bucket
        // seldom holds more than one step; every other quarter is one bucket. For each
        // of the 2048 quarters, its first bucket's index above kShiftBits and the
        // buckets' width in bits of key below.
        std::vector<uint32_t> quarters;
        // A bucket: in its low half the word at its start, less one unless it steps;
        // above that the low bits of the key where it steps; kSearched when the word of
        // each of its keys is searched among the steps (several steps, or keys whose
        // words the steps do not give), its low half then the word at its start, or
        // with kBeyond when its keys are beyond the range.
        std::vector<uint32_t> buckets;
        // The last key of the lowest word and the first of the highest.
        uint32_t below = kLowestKey, last = kLowestKey;
        WORD lowest = 0, highest = 0;
        // Keys whose words the steps do not give, in ranges.
        std::vector<Irregular> irregular;
        bool operator==(const Channel& other) const {
            return thresholds == other.thresholds && lowest == other.lowest &&
                   highest == other.highest && irregular == other.irregular;
        }
    };
    static constexpr unsigned kQuarterBits = 21, kShiftBits = 5, kWidestShift = 15;
    static constexpr uint32_t kWithinQuarter = (uint32_t(1) << kQuarterBits) - 1,
                              kShiftMask = (uint32_t(1) << kShiftBits) - 1,
                              kStepBits = (uint32_t(1) << kWidestShift) - 1,
                              kSearched = uint32_t(1) << 31, kBeyond = uint32_t(1) << 30;
    static void Split(Channel& steps);
    static bool Search(const Channel& steps, uint32_t key, uint32_t bucket, WORD& word);

    std::vector<std::unique_ptr<Channel>> distinct_;
    const Channel* channels_[3] = {};
};

} // namespace platform

#endif
