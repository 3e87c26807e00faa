// Transforms between RGB profiles. Everything is decided when the transform is
// built; TranslateColors answers colours of 8-bit samples from the memo its transform
// shares with transforms of the same content while consulting it is quicker than
// evaluating, and evaluates every other colour by the pipeline's own evaluation when the
// transform has one, else by LittleCMS.
#include "win32.h"

#include <lcms2.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "color/color_directory.h"
#include "color/linked_pipeline.h"
#include "color/memo_judge.h"
#include "color/pipeline_evaluation.h"
#include "color/profile_object.h"
#include "color/translation_memo.h"
#include "hooks/counters.h"

namespace {

constexpr uint32_t kTransformTag = 0x5846524D; // "XFRM"

// A COLOR seen as a pixel of LittleCMS: red, green and blue in its first three
// 16-bit words, the rest of its 16 bytes as extra channels left alone.
constexpr cmsUInt32Number kColorWords = sizeof(COLOR) / sizeof(WORD);
constexpr cmsUInt32Number kRgbInColor =
    COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(kColorWords - 3);
static_assert(offsetof(RGBCOLOR, red) == 0 && offsetof(RGBCOLOR, blue) == 4,
              "RGBCOLOR is three consecutive words");

struct TransformObject {
    uint32_t tag;
    cmsHTRANSFORM cms; // null when the memo's evaluation translates every colour
    platform::TranslationMemo memo;
    // With the pipeline's own evaluation, whether the memo is worth consulting; the
    // thread's processor time at the start of the judge's window.
    platform::MemoJudge judge;
    uint64_t windowStart = 0;
};

TransformObject* TransformOf(HTRANSFORM handle) {
    auto* transform = static_cast<TransformObject*>(handle);
    if (!transform || transform->tag != kTransformTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return transform;
}

bool IntentOf(LCSGAMUTMATCH intent, DWORD flags, cmsUInt32Number& cmsIntent) {
    switch (intent) {
    case LCS_GM_BUSINESS:
        cmsIntent = INTENT_SATURATION;
        return true;
    case LCS_GM_GRAPHICS:
        cmsIntent = INTENT_RELATIVE_COLORIMETRIC;
        return true;
    case LCS_GM_IMAGES:
        cmsIntent = INTENT_PERCEPTUAL;
        return true;
    case LCS_GM_ABS_COLORIMETRIC:
        // Not preserving the white point is what relative colorimetric means.
        cmsIntent = (flags & USE_RELATIVE_COLORIMETRIC) ? INTENT_RELATIVE_COLORIMETRIC
                                                        : INTENT_ABSOLUTE_COLORIMETRIC;
        return true;
    default:
        return false;
    }
}

// BEST_MODE evaluates the profiles' own pipeline for every colour, the most accurate
// LittleCMS offers; the lower modes let it precalculate a table.
cmsUInt32Number CmsFlagsOf(DWORD flags) {
    switch (flags & 0xFFFF) {
    case BEST_MODE:
        return cmsFLAGS_NOOPTIMIZE;
    case PROOF_MODE:
        return cmsFLAGS_LOWRESPRECALC;
    default:
        return 0;
    }
}

// What makes two transforms translate alike: the profiles' bytes, the intent, the
// LittleCMS flags and its observer adaptation state (a setting of the context the
// profiles are opened in). Empty when memory runs out.
std::string ContentOf(const platform::ProfileObject& input, const platform::ProfileObject& output,
                      cmsUInt32Number intent, cmsUInt32Number cmsFlags) {
    // Reads the state of the context the profiles are opened in, changes nothing.
    cmsFloat64Number adaptation = cmsSetAdaptationStateTHR(platform::ProfileContext(), -1);
    try {
        std::string content(reinterpret_cast<const char*>(&intent), sizeof intent);
        content.append(reinterpret_cast<const char*>(&cmsFlags), sizeof cmsFlags);
        content.append(reinterpret_cast<const char*>(&adaptation), sizeof adaptation);
        for (const platform::ProfileObject* profile : {&input, &output}) {
            uint64_t size = profile->bytes.size();
            content.append(reinterpret_cast<const char*>(&size), sizeof size);
            content.append(profile->bytes);
        }
        return content;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void Evaluate(const TransformObject& transform, const COLOR& input, COLOR& output) {
    if (const platform::PipelineEvaluation* evaluation = transform.memo.Evaluation())
        evaluation->Translate(input.rgb, output.rgb);
    else
        cmsDoTransform(transform.cms, &input, &output, 1);
}

// The processor time of the calling thread.
uint64_t ThreadNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void Translate(TransformObject& transform, const COLOR& input, COLOR& output) {
    bool held = false;
    const platform::PipelineEvaluation* evaluation = transform.memo.Evaluation();
    if (!evaluation || transform.judge.Consulting()) {
        // A colour of other than 8-bit samples is one the memo does not hold.
        uint32_t slot;
        uint64_t tag;
        bool located = platform::TranslationMemo::Locate(input.rgb, slot, tag);
        held = located && transform.memo.Find(slot, tag, output.rgb);
        if (!held) {
            Evaluate(transform, input, output);
            if (located)
                transform.memo.Keep(slot, tag, output.rgb);
        }
    } else {
        Evaluate(transform, input, output);
    }
    if (evaluation && transform.judge.Count(held)) {
        uint64_t now = ThreadNanoseconds();
        // A transform may move to another thread, whose clock is its own.
        transform.judge.Judge(now > transform.windowStart ? now - transform.windowStart : 0);
        transform.windowStart = now;
    }
}

// The common colour, one that the pipeline's own evaluation translates or the memo holds
// and that ends no window of the judge's, by the shortest way: a call of one colour then
// has little to set up. False, with nothing done, for any other colour, which Translate
// takes up afresh (a colour the memo misses is looked up again, beside its evaluation).
inline bool TranslateQuickly(TransformObject& transform, const COLOR& input, COLOR& output) {
    const platform::PipelineEvaluation* evaluation = transform.memo.Evaluation();
    if (!evaluation || transform.judge.Ending())
        return false;
    if (!transform.judge.Consulting()) {
        evaluation->Translate(input.rgb, output.rgb);
        transform.judge.Count(false);
        return true;
    }
    uint32_t slot;
    uint64_t tag;
    if (!platform::TranslationMemo::Locate(input.rgb, slot, tag) ||
        !transform.memo.Find(slot, tag, output.rgb))
        return false;
    transform.judge.Count(true);
    return true;
}

// Apart from TranslateColors, whose quick way would otherwise save the registers this
// loop needs on every call.
[[gnu::noinline]] void TranslateEach(TransformObject& transform, const COLOR* input, DWORD count,
                                     COLOR* output) {
    for (DWORD i = 0; i < count; ++i)
        Translate(transform, input[i], output[i]);
}

using OwnedProfile = std::unique_ptr<platform::ProfileObject>;

// The source profile the record names (a path or a name in the colour directory),
// or the system's sRGB for the standard colour spaces. Null, last error set, if none.
cmsHPROFILE SourceProfile(const LOGCOLORSPACEA& record, OwnedProfile& owner) {
    size_t length = strnlen(record.lcsFilename, MAX_PATH);
    std::string name(record.lcsFilename, length);
    bool standard = record.lcsCSType == LCS_sRGB || record.lcsCSType == LCS_WINDOWS_COLOR_SPACE;
    if (length == 0 && standard)
        name = platform::kDefaultProfileName;
    if (length == MAX_PATH || name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path;
    if (!platform::ProfileHostPath(name, path))
        return nullptr;
    owner.reset(platform::OpenProfileFile(path));
    return owner ? platform::CmsProfileOf(*owner) : nullptr;
}

} // namespace

extern "C" {

HTRANSFORM CreateColorTransformA(LPLOGCOLORSPACEA source, HPROFILE destination, HPROFILE target,
                                 DWORD flags) {
    if (!source || source->lcsSignature != LCS_SIGNATURE ||
        source->lcsSize < sizeof(LOGCOLORSPACEA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    cmsUInt32Number intent;
    if (!IntentOf(source->lcsIntent, flags, intent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (target || (flags & ENABLE_GAMUT_CHECKING)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    platform::ProfileObject* destinationProfile = platform::ProfileOf(destination);
    if (!destinationProfile)
        return nullptr;
    cmsHPROFILE output = platform::CmsProfileOf(*destinationProfile);
    if (!output)
        return nullptr;
    OwnedProfile sourceOwner;
    cmsHPROFILE input = SourceProfile(*source, sourceOwner);
    if (!input)
        return nullptr;
    if (cmsGetColorSpace(input) != cmsSigRgbData || cmsGetColorSpace(output) != cmsSigRgbData) {
        SetLastError(ERROR_COLORSPACE_MISMATCH);
        return nullptr;
    }
    cmsUInt32Number cmsFlags = CmsFlagsOf(flags);
    std::string content = ContentOf(*sourceOwner, *destinationProfile, intent, cmsFlags);
    auto* transform = content.empty() ? nullptr
                                      : new (std::nothrow)
                                            TransformObject{kTransformTag, nullptr, {}, {}, 0};
    if (!transform) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A transform alike to one that is open shares its evaluation, which translates every
    // colour: LittleCMS's own transform, most of the cost of making one, would go
    // unused.
    if (platform::TranslationMemo::AcquireEvaluated(content, transform->memo)) {
        platform::counters().transforms++;
        return transform;
    }
    platform::LinkedPipeline linked;
    transform->cms = cmsCreateTransform(input, kRgbInColor, output, kRgbInColor, intent, cmsFlags);
    if (!transform->cms) {
        delete transform;
        SetLastError(ERROR_INVALID_TRANSFORM);
        return nullptr;
    }
    // Only the profiles' own pipeline is evaluated stage by stage; an optimised
    // transform is LittleCMS's business.
    std::function<platform::PipelineEvaluation*()> evaluate;
    if (cmsFlags & cmsFLAGS_NOOPTIMIZE)
        evaluate = [transform, &linked] {
            return platform::PipelineEvaluation::Of(transform->cms, linked.Pipeline());
        };
    if (!platform::TranslationMemo::Acquire(content, evaluate, transform->memo)) {
        cmsDeleteTransform(transform->cms);
        delete transform;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    platform::counters().transforms++;
    return transform;
}

BOOL TranslateColors(HTRANSFORM handle, PCOLOR input, DWORD count, COLORTYPE inputType,
                     PCOLOR output, COLORTYPE outputType) {
    TransformObject* transform = TransformOf(handle);
    if (!transform)
        return FALSE;
    if (!input || !output || inputType != COLOR_RGB || outputType != COLOR_RGB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (platform::NextTranslateFails()) {
        SetLastError(ERROR_INVALID_TRANSFORM);
        return FALSE;
    }
    if (count == 1 && TranslateQuickly(*transform, *input, *output))
        return TRUE;
    TranslateEach(*transform, input, count, output);
    return TRUE;
}

BOOL DeleteColorTransform(HTRANSFORM handle) {
    TransformObject* transform = TransformOf(handle);
    if (!transform)
        return FALSE;
    if (transform->cms)
        cmsDeleteTransform(transform->cms);
    platform::TranslationMemo::Release(transform->memo);
    transform->tag = 0;
    delete transform;
    platform::counters().transforms--;
    return TRUE;
}
}
