// A memo of translated colours for the colours that come from 8-bit samples, shared by
// every transform built from the same profiles, intent and flags.
//
// Each slot is one 64-bit word holding a translated colour (48 bits) beside the tag
// that, with the slot's index, names the input colour exactly; so a hit returns
// exactly what evaluation gave, whichever thread wrote the slot, and the slots need
// no lock: a word is read and written whole.
#ifndef IMAGENH_PLATFORM_TRANSLATION_MEMO_H
#define IMAGENH_PLATFORM_TRANSLATION_MEMO_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "color/eight_bit_samples.h"
#include "color/pipeline_evaluation.h"

#include "win32.h"

namespace platform {

class TranslationMemo {
  public:
    // Low bits of red, green and blue that index the slot: neighbouring colours, which
    // a picture brings together, fall in neighbouring slots. The slot and the tag
    // together name the colour, its widening included.
    static constexpr unsigned kRedBits = 7, kGreenBits = 7, kBlueBits = 6;
    static constexpr size_t kSlots = size_t(1) << (kRedBits + kGreenBits + kBlueBits);

    // The slot and tag of a colour whose channels all are 8-bit values shifted left by
    // 8 or all are 8-bit values times 257; false for any other colour.
    static bool Locate(const RGBCOLOR& colour, uint32_t& slot, uint64_t& tag) {
        int widening = WideningOf(colour);
        if (widening < 0)
            return false;
        uint32_t replicated = uint32_t(widening);
        uint32_t red = colour.red >> 8, green = colour.green >> 8, blue = colour.blue >> 8;
        uint32_t rest = replicated << (24 - kRedBits - kGreenBits - kBlueBits) |
                        (red >> kRedBits) << (16 - kGreenBits - kBlueBits) |
                        (green >> kGreenBits) << (8 - kBlueBits) | (blue >> kBlueBits);
        // The rest of the colour scrambles whole cache lines of slots, so that colours
        // alike in their low bits (greys 128 apart) do not take each other's slots.
        uint32_t scramble =
            ((rest + 1) * 0x9E3779B1u >> 8) & Mask(kRedBits + kGreenBits + kBlueBits) & ~7u;
        slot = ((red & Mask(kRedBits)) << (kGreenBits + kBlueBits) |
                (green & Mask(kGreenBits)) << kBlueBits | (blue & Mask(kBlueBits))) ^
               scramble;
        tag = uint64_t(rest + 1) << 48; // never 0, the word of an empty slot
        return true;
    }

    // The pipeline's own evaluation, when there is one.
    const PipelineEvaluation* Evaluation() const { return evaluation_; }

    // False, `translated` left as it was, when the slot holds another colour or none.
    bool Find(uint32_t slot, uint64_t tag, RGBCOLOR& translated) const {
        uint64_t word = slots_[slot].load(std::memory_order_relaxed);
        if ((word & kTagBits) != tag)
            return false;
        translated.red = static_cast<WORD>(word >> 32);
        translated.green = static_cast<WORD>(word >> 16);
        translated.blue = static_cast<WORD>(word);
        return true;
    }

    void Keep(uint32_t slot, uint64_t tag, const RGBCOLOR& translated) {
        uint64_t word = tag | uint64_t(translated.red) << 32 | uint64_t(translated.green) << 16 |
                        uint64_t(translated.blue);
        slots_[slot].store(word, std::memory_order_relaxed);
    }

    // The memo of transforms whose content (profiles, intent and flags, as one text) is
    // this; made, empty, for the first of them, with the evaluation `evaluate` makes
    // (null: none) that they share too. False when memory runs out.
    static bool Acquire(const std::string& content,
                        const std::function<PipelineEvaluation*()>& evaluate,
                        TranslationMemo& memo);
    // Acquires the memo of this content only when a transform holds it already and it
    // has an evaluation; false, nothing acquired, otherwise.
    static bool AcquireEvaluated(const std::string& content, TranslationMemo& memo);
    // Given back by each transform that acquired it; freed with the last.
    static void Release(const TranslationMemo& memo);

  private:
    static constexpr uint64_t kTagBits = ~uint64_t(0) << 48;
    // With the memos' lock held: the memo of this content (one with an evaluation, when
    // `evaluated`) gets one more user, `memo`; false when there is none.
    static bool Join(const std::string& content, bool evaluated, TranslationMemo& memo);
    static constexpr uint32_t Mask(unsigned bits) { return (uint32_t(1) << bits) - 1; }
    static_assert(kRedBits + kGreenBits + kBlueBits <= 24 &&
                      25 - (kRedBits + kGreenBits + kBlueBits) < 16,
                  "the tag and the translated colour share one word");
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "a slot is read and written whole");

    std::atomic<uint64_t>* slots_ = nullptr;
    const PipelineEvaluation* evaluation_ = nullptr;
};

} // namespace platform

#endif
