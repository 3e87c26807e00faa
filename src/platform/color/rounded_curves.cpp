#include "color/rounded_curves.h"

#include <algorithm>
#include <cstring>
#include <lcms2_plugin.h>
#include <new>
#include <utility>

namespace platform {

namespace {

constexpr size_t kMostBuckets = size_t(1) << 14;

float FloatOf(uint32_t key) {
    uint32_t bits = (key & 0x80000000u) ? key & 0x7FFFFFFFu : ~key;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Finder {
    const RoundedCurves::Evaluate& evaluate;
    std::vector<uint32_t>* thresholds[3];
    bool falls = false;

    void Words(uint32_t key, WORD words[3]) const { evaluate(FloatOf(key), words); }

    // Between keys `low` and `high`, whose words are known: splits the range until
    // every change of word is pinned to one key.
    void Find(uint32_t low, const WORD lowWords[3], uint32_t high, const WORD highWords[3]) {
        bool same = true;
        for (int c = 0; c < 3; ++c) {
            if (lowWords[c] > highWords[c])
                falls = true;
            same = same && lowWords[c] == highWords[c];
        }
        if (same || falls)
            return;
        if (high - low == 1) {
            for (int c = 0; c < 3; ++c)
                for (unsigned w = lowWords[c] + 1u; w <= highWords[c]; ++w)
                    (*thresholds[c])[w] = high;
            return;
        }
        uint32_t middle = low + (high - low) / 2;
        WORD middleWords[3];
        Words(middle, middleWords);
        Find(low, lowWords, middle, middleWords);
        Find(middle, middleWords, high, highWords);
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
        Finder finder{evaluate, {}};
        for (int c = 0; c < 3; ++c) {
            found[c].reset(new Channel);
            found[c]->thresholds.assign(size_t(0x10000) + 1, UINT32_MAX);
            finder.thresholds[c] = &found[c]->thresholds;
        }
        WORD lowest[3], highest[3];
        finder.Words(kLowestKey, lowest);
        finder.Words(kHighestKey, highest);
        finder.Find(kLowestKey, lowest, kHighestKey, highest);
        if (finder.falls)
            return nullptr;
        for (int c = 0; c < 3; ++c)
            for (unsigned w = 0; w <= lowest[c]; ++w)
                found[c]->thresholds[w] = 0;

        // Around the ends of the curves' pieces every key is evaluated, and the keys
        // are kept one by one where the steps do not give their words.
        std::vector<std::pair<uint32_t, uint32_t>> irregular; // [first, end) of keys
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
                Channel& channel = *found[c];
                channel.irregularEnd = channel.irregular.empty()
                                           ? range.second
                                           : std::max(channel.irregularEnd, range.second);
                channel.irregularFirst = std::min(channel.irregularFirst, range.first);
                channel.irregular.push_back(std::move(kept[c]));
            }
        }

        for (int c = 0; c < 3; ++c) {
            Channel& steps = *found[c];
            steps.lowest = lowest[c];
            steps.highest = highest[c];
            steps.first = lowest[c] == highest[c] ? kLowestKey : steps.thresholds[lowest[c] + 1u];
            steps.last = lowest[c] == highest[c] ? kLowestKey : steps.thresholds[highest[c]];
            uint32_t span = steps.last - steps.first;
            while ((span >> steps.shift) >= kMostBuckets)
                steps.shift++;
            steps.buckets.resize((span >> steps.shift) + 2);
            unsigned at = lowest[c];
            for (size_t b = 0; b < steps.buckets.size(); ++b) {
                uint64_t key = uint64_t(steps.first) + (uint64_t(b) << steps.shift);
                while (at < highest[c] && key >= steps.thresholds[at + 1])
                    ++at;
                steps.buckets[b] = static_cast<WORD>(at);
            }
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
