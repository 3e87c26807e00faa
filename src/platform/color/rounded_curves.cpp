#include "color/rounded_curves.h"

#include <algorithm>
#include <cstring>
#include <lcms2_plugin.h>
#include <new>
#include <utility>

namespace platform {

namespace {

// A bucket is never narrower than 2^7 keys, nor, unless they are as wide as they may be,
// the buckets of a channel more than 2^18.
constexpr unsigned kFinestShift = 7;
constexpr size_t kMostBuckets = size_t(1) << 18;

float FloatOf(uint32_t key) {
    uint32_t bits = (key & 0x80000000u) ? key & 0x7FFFFFFFu : ~key;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using KeyRanges = std::vector<std::pair<uint32_t, uint32_t>>; // [first, end) of keys

// Where each word of a channel starts, from the lowest key up. The next step is looked
// for where the steps before it lead (they lie about evenly in keys, bending slowly),
// then pinned by galloping from there and halving. Every key evaluated is checked
// against the words below it, except in the ranges whose keys are kept one by one.
struct Finder {
    const RoundedCurves::Evaluate& evaluate;
    const KeyRanges& kept;
    unsigned channel = 0;
    bool falls = false;
    // While channel 0 is found: the channels whose words were its own at every key.
    bool alike[3] = {true, true, true};
    uint32_t floorKey = 0; // the last step's key outside the kept ranges, and its word
    WORD floorWord = 0;

    void Words(uint32_t key, WORD words[3]) const { evaluate(FloatOf(key), words); }

    bool Kept(uint32_t key) const {
        for (const auto& range : kept)
            if (key >= range.first && key < range.second)
                return true;
        return false;
    }

    WORD Word(uint32_t key) {
        WORD words[3];
        Words(key, words);
        if (channel == 0)
            for (int c = 1; c < 3; ++c)
                alike[c] = alike[c] && words[c] == words[0];
        if (key > floorKey && words[channel] < floorWord && !Kept(key))
            falls = true;
        return words[channel];
    }

    // Where the channel's words above `lowest`, the word of the lowest key, up to
    // `highest`, that of the highest, start.
    void Steps(std::vector<uint32_t>& thresholds, WORD lowest, WORD highest) {
        floorKey = RoundedCurves::kLowestKey;
        floorWord = lowest;
        uint32_t below = RoundedCurves::kLowestKey; // a key whose word is below the next
        uint32_t previous[3] = {};                  // the last steps' keys, latest first
        size_t found = 0;
        for (unsigned w = lowest + 1u; w <= highest && !falls;) {
            uint64_t guess = below + (uint64_t(RoundedCurves::kHighestKey) - below + 1) / 2;
            if (found >= 3) {
                int64_t last = int64_t(previous[0]) - previous[1],
                        before = int64_t(previous[1]) - previous[2];
                guess = uint64_t(std::min<int64_t>(
                    RoundedCurves::kHighestKey,
                    std::max<int64_t>(int64_t(below) + 1, previous[0] + 2 * last - before)));
            }
            uint32_t low = below, high = uint32_t(guess);
            WORD highWord = Word(high);
            if (highWord >= w) {
                // Down, twice as far each time, to a key of a lower word.
                for (uint32_t step = 1; high - below > step; step *= 2) {
                    WORD word = Word(high - step);
                    if (word < w) {
                        low = high - step;
                        break;
                    }
                    high -= step;
                    highWord = word;
                }
            } else {
                // Up, twice as far each time; the highest key's word is at least w.
                low = high;
                for (uint64_t step = 1;; step *= 2) {
                    high = uint32_t(
                        std::min<uint64_t>(uint64_t(low) + step, RoundedCurves::kHighestKey));
                    highWord = high == RoundedCurves::kHighestKey ? highest : Word(high);
                    if (highWord >= w)
                        break;
                    low = high;
                }
            }
            while (high - low > 1) {
                uint32_t middle = low + (high - low) / 2;
                WORD word = Word(middle);
                if (word >= w)
                    high = middle, highWord = word;
                else
                    low = middle;
            }
            for (unsigned u = w; u <= highWord; ++u)
                thresholds[u] = high;
            w = highWord + 1u;
            below = high;
            if (!Kept(high))
                floorKey = high, floorWord = highWord;
            previous[2] = previous[1];
            previous[1] = previous[0];
            previous[0] = high;
            found++;
        }
    }
};

} // namespace

namespace {

// The word the thresholds give a key.
unsigned WordOf(const std::vector<uint32_t>& thresholds, uint32_t key) {
    return unsigned(std::upper_bound(thresholds.begin(), thresholds.end(), key) -
                    thresholds.begin()) -
           1;
}

// How far from the end of a curve's piece its words may not be what the steps say: a
// curve given in pieces may jump there and fall back.
constexpr uint32_t kReach = 1u << 14;

} // namespace

bool RoundedCurves::PieceEnds(cmsContext context, cmsStage* stage, std::vector<float>& ends) {
    auto* curves = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
    for (cmsUInt32Number c = 0; c < curves->nCurves; ++c) {
        const cmsToneCurve* curve = curves->TheCurves[c];
        if (cmsIsToneCurveMultisegment(curve))
            return false;
        cmsInt32Number type = cmsGetToneCurveParametricType(curve);
        const cmsFloat64Number* p = cmsGetToneCurveParams(curve);
        int kind = type < 0 ? -type : type;
        if (kind < 1 || kind > 5 || !p)
            continue; // one piece
        // Types 1 and 2 start where aX + b is zero; 3 to 5 switch at d.
        double end = kind <= 2 ? (p[1] != 0 ? -p[2] / p[1] : 0) : p[4];
        if (type < 0) {
            cmsToneCurve* forward = cmsBuildParametricToneCurve(context, kind, p);
            if (!forward)
                return false;
            end = cmsEvalToneCurveFloat(forward, static_cast<cmsFloat32Number>(end));
            cmsFreeToneCurve(forward);
        }
        ends.push_back(static_cast<float>(end));
    }
    return true;
}

std::unique_ptr<RoundedCurves> RoundedCurves::Of(const Evaluate& evaluate,
                                                 const std::vector<float>& pieceEnds) {
    if (KeyOf(-65536.0F) != kLowestKey || KeyOf(65536.0F) != kHighestKey)
        return nullptr;
    try {
        std::unique_ptr<RoundedCurves> curves(new RoundedCurves);
        std::unique_ptr<Channel> found[3];
        for (int c = 0; c < 3; ++c) {
            found[c].reset(new Channel);
            found[c]->thresholds.assign(size_t(0x10000) + 1, UINT32_MAX);
        }
        // Around the ends of the curves' pieces every key is evaluated, and the keys
        // are kept one by one where the steps do not give their words.
        KeyRanges irregular;
        std::vector<uint32_t> ends;
        for (float end : pieceEnds)
            ends.push_back(KeyOf(end));
        std::sort(ends.begin(), ends.end());
        for (uint32_t end : ends) {
            uint32_t first = uint32_t(std::max<uint64_t>(kLowestKey, uint64_t(end) - kReach));
            uint32_t last = uint32_t(std::min<uint64_t>(kHighestKey, uint64_t(end) + kReach));
            if (!irregular.empty() && irregular.back().second >= first)
                irregular.back().second = std::max(irregular.back().second, last + 1);
            else
                irregular.emplace_back(first, last + 1);
        }

        Finder finder{evaluate, irregular};
        WORD lowest[3], highest[3];
        finder.Words(kLowestKey, lowest);
        finder.Words(kHighestKey, highest);
        // Channels whose words were the first's wherever its were looked at have its
        // steps: each step's key and the one before it were among them.
        finder.Steps(found[0]->thresholds, lowest[0], highest[0]);
        for (int c = 1; c < 3; ++c) {
            if (finder.alike[c] && lowest[c] == lowest[0] && highest[c] == highest[0]) {
                found[c]->thresholds = found[0]->thresholds;
            } else {
                finder.channel = unsigned(c);
                finder.Steps(found[c]->thresholds, lowest[c], highest[c]);
            }
        }
        if (finder.falls)
            return nullptr;
        for (int c = 0; c < 3; ++c)
            for (unsigned w = 0; w <= lowest[c]; ++w)
                found[c]->thresholds[w] = 0;

        for (const auto& range : irregular) {
            Irregular kept[3];
            for (int c = 0; c < 3; ++c) {
                kept[c].first = range.first;
                kept[c].words.resize(range.second - range.first);
            }
            bool regular = true;
            for (uint32_t key = range.first; key != range.second; ++key) {
                WORD words[3];
                finder.Words(key, words);
                for (int c = 0; c < 3; ++c) {
                    kept[c].words[key - range.first] = words[c];
                    regular = regular && words[c] == WordOf(found[c]->thresholds, key);
                }
            }
            if (regular)
                continue;
            // Beyond the range the steps must hold.
            for (uint64_t outside : {uint64_t(range.first) - 1, uint64_t(range.second)}) {
                if (outside < kLowestKey || outside > kHighestKey)
                    continue;
                WORD words[3];
                finder.Words(uint32_t(outside), words);
                for (int c = 0; c < 3; ++c)
                    if (words[c] != WordOf(found[c]->thresholds, uint32_t(outside)))
                        return nullptr;
            }
            for (int c = 0; c < 3; ++c) {
                found[c]->irregular.push_back(std::move(kept[c]));
            }
        }

        for (int c = 0; c < 3; ++c) {
            Channel& steps = *found[c];
            steps.lowest = lowest[c];
            steps.highest = highest[c];
            if (lowest[c] != highest[c]) {
                steps.below = steps.thresholds[lowest[c] + 1u] - 1;
                steps.last = steps.thresholds[highest[c]];
            }
            Split(steps);
            // Channels with the same curve share one table.
            for (const std::unique_ptr<Channel>& kept : curves->distinct_)
                if (*kept == steps)
                    curves->channels_[c] = kept.get();
            if (!curves->channels_[c]) {
                curves->distinct_.push_back(std::move(found[c]));
                curves->channels_[c] = curves->distinct_.back().get();
            }
        }
        return curves;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The quarters from the first step's to the last's, and those holding keys the steps do
// not give, are cut in buckets as wide as a quarter allows while two steps never share
// one; then, should there be too many, all twice as wide until there are not. Every
// other quarter is one bucket: of the lowest word, of the highest, or beyond the range.
void RoundedCurves::Split(Channel& steps) {
    // The quarters wholly within the range; its two ends are the only keys within it in
    // the quarters beside, and are taken as beyond it.
    constexpr uint32_t kFirstWithin = (kLowestKey >> kQuarterBits) + 1,
                       kLastWithin = (kHighestKey >> kQuarterBits) - 1;
    uint32_t first = std::max(kFirstWithin, steps.below >> kQuarterBits);
    uint32_t last = std::min(kLastWithin, steps.last >> kQuarterBits);
    for (const Irregular& range : steps.irregular) {
        uint64_t end = uint64_t(range.first) + range.words.size() - 1;
        first = std::min(first, std::max(kFirstWithin, range.first >> kQuarterBits));
        last = std::max(last, std::min(kLastWithin, uint32_t(end >> kQuarterBits)));
    }
    size_t split = first <= last ? last - first + 1 : 0;
    std::vector<unsigned> shifts(split, kWidestShift);
    for (unsigned w = steps.lowest + 1u; w < steps.highest; ++w) {
        uint32_t a = steps.thresholds[w], b = steps.thresholds[w + 1];
        uint32_t quarter = a >> kQuarterBits;
        if (a == b || quarter != (b >> kQuarterBits) || quarter < first || quarter > last)
            continue;
        // The highest bit in which the two keys differ: buckets of fewer bits part them.
        unsigned apart = 31u - unsigned(__builtin_clz(a ^ b));
        unsigned& shift = shifts[quarter - first];
        shift = std::max(kFinestShift, std::min(shift, apart));
    }
    for (;;) {
        size_t count = 0;
        for (unsigned shift : shifts)
            count += size_t(1) << (kQuarterBits - shift);
        if (count <= kMostBuckets)
            break;
        bool widened = false;
        for (unsigned& shift : shifts)
            if (shift < kWidestShift)
                shift++, widened = true;
        if (!widened)
            break;
    }
    // The one-bucket quarters' buckets come first: beyond, lowest, highest.
    steps.buckets.assign(
        {kSearched | kBeyond, (steps.lowest - 1u) & 0xFFFF, (steps.highest - 1u) & 0xFFFF});
    constexpr uint32_t kOneBucket = kShiftMask; // every key of the quarter shifted away
    steps.quarters.assign(size_t(1) << (32 - kQuarterBits), kOneBucket); // beyond
    for (uint32_t o = kFirstWithin; o <= kLastWithin; ++o)
        if (o < first || o > last)
            steps.quarters[o] = uint32_t(o < first ? 1 : 2) << kShiftBits | kOneBucket;
    unsigned at = steps.lowest;
    for (size_t o = 0; o < split; ++o) {
        steps.quarters[first + o] = uint32_t(steps.buckets.size()) << kShiftBits | shifts[o];
        uint64_t quarterKey = uint64_t(first + o) << kQuarterBits;
        uint64_t width = uint64_t(1) << shifts[o];
        for (uint64_t start = quarterKey; start < quarterKey + (uint64_t(1) << kQuarterBits);
             start += width) {
            while (at < steps.highest && start >= steps.thresholds[at + 1])
                ++at;
            unsigned within = at;
            while (within < steps.highest && start + width > steps.thresholds[within + 1])
                ++within;
            bool search = within > at + 1;
            for (const Irregular& range : steps.irregular)
                search = search || (start < range.first + uint64_t(range.words.size()) &&
                                    range.first < start + width);
            if (search)
                steps.buckets.push_back(kSearched | at);
            else if (within == at)
                steps.buckets.push_back((at - 1) & 0xFFFF);
            else
                steps.buckets.push_back((steps.thresholds[at + 1] & kStepBits) << 16 | at);
        }
    }
    steps.buckets.shrink_to_fit();
}

bool RoundedCurves::Search(const Channel& steps, uint32_t key, uint32_t bucket, WORD& word) {
    if (bucket & kBeyond)
        return false;
    unsigned at = bucket & 0xFFFF;
    for (const Irregular& range : steps.irregular)
        if (key - range.first < range.words.size()) {
            word = range.words[key - range.first];
            return true;
        }
    if (key <= steps.below)
        word = steps.lowest;
    else if (key >= steps.last)
        word = steps.highest;
    else {
        while (key >= steps.thresholds[at + 1])
            ++at;
        word = static_cast<WORD>(at);
    }
    return true;
}

std::vector<float> RoundedCurves::Steps(unsigned channel) const {
    const Channel& steps = *channels_[channel];
    std::vector<float> values;
    for (unsigned w = steps.lowest + 1u; w <= steps.highest; ++w)
        if (values.empty() || KeyOf(values.back()) != steps.thresholds[w])
            values.push_back(FloatOf(steps.thresholds[w]));
    for (const Irregular& range : steps.irregular)
        for (size_t k = 1; k < range.words.size(); ++k)
            if (range.words[k] != range.words[k - 1])
                values.push_back(FloatOf(range.first + uint32_t(k)));
    return values;
}

} // namespace platform
