/*
 * Shows the frontend the wrapped device's options under their own numbers, with two more behind
 * them and the resolution option replaced. The frontend may ask for any resolution from 1 dpi to
 * the device's highest: requested_ keeps that wish, while ApplyNative sets the device to a
 * resolution it really has and notes the outcome in native_. Attach must come first, as the other
 * methods work through backend_ and wrapped_.
 */
#include "option_map.h"

#include <sane/saneopts.h>

#include <cmath>
#include <cstring>

#include "debug_log.h"

namespace {

// The order fixes the option numbers: each value is the distance from the wrapped device's count.
enum OwnOption { kColorCorrection, kColorProfiles, kOwnCount };

const SANE_Int kProfilesSize = 256;

double ValueOf(SANE_Value_Type type, SANE_Word word) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

SANE_Word WordOf(SANE_Value_Type type, double value) {
    return type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
}

// The device's own resolutions, from its option's constraint.
NativeResolutions FromConstraint(const SANE_Option_Descriptor& option) {
    // Element 0 of a word list is the number of values that follow it.
    if (option.constraint_type == SANE_CONSTRAINT_WORD_LIST && option.constraint.word_list &&
        option.constraint.word_list[0] > 0) {
        std::vector<double> listed;
        for (SANE_Int i = 1; i <= option.constraint.word_list[0]; ++i)
            listed.push_back(ValueOf(option.type, option.constraint.word_list[i]));
        return NativeResolutions::Listed(listed);
    }
    if (option.constraint_type == SANE_CONSTRAINT_RANGE && option.constraint.range)
        return NativeResolutions::Range(ValueOf(option.type, option.constraint.range->min),
                                        ValueOf(option.type, option.constraint.range->max),
                                        ValueOf(option.type, option.constraint.range->quant));
    // Without a usable constraint the highest resolution is 0, which makes Attach leave the option
    // unmapped.
    return NativeResolutions::Listed({});
}

} // namespace

void OptionMap::Attach(const WrappedBackend* backend, SANE_Handle wrapped,
                       const std::vector<double>& configured, bool colorReady,
                       const std::string& colorProfiles) {
    backend_ = backend;
    wrapped_ = wrapped;
    const SANE_Int count = WrappedCount();
    // Option 0 is the number of options, so the search starts at 1.
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* option = backend_->get_option_descriptor(wrapped_, index);
        // The size check leaves out options that hold several words, since one value is read and
        // written here.
        if (option && option->name && std::strcmp(option->name, SANE_NAME_SCAN_RESOLUTION) == 0 &&
            (option->type == SANE_TYPE_INT || option->type == SANE_TYPE_FIXED) &&
            option->size == sizeof(SANE_Word)) {
            resolutionIndex_ = index;
            resolutionType_ = option->type;
            nativeResolutions_ = configured.empty() ? FromConstraint(*option)
                                                    : NativeResolutions::Listed(configured);
            break;
        }
    }
    // The device's current value becomes the first request, so the frontend starts from what the
    // device had. If no resolution reaches 1 dpi, the index of -1 turns the mapping off and the
    // option passes through unchanged.
    if (resolutionIndex_ > 0 && nativeResolutions_.Highest() >= 1) {
        requested_ = WrappedResolution();
        ApplyNative();
    } else {
        resolutionIndex_ = -1;
    }
    colorReady_ = colorReady;
    colorCorrection_ = colorReady ? SANE_TRUE : SANE_FALSE;
    // Leaves room for the terminator within the size announced for the option.
    colorProfiles_ = colorProfiles.substr(0, kProfilesSize - 1);

    SANE_Option_Descriptor& correction = own_[kColorCorrection];
    correction.name = "color-correction";
    correction.title = "Color correction";
    correction.desc = "Match colour pages from the device's profile to the destination profile.";
    correction.type = SANE_TYPE_BOOL;
    correction.unit = SANE_UNIT_NONE;
    correction.size = sizeof(SANE_Word);
    correction.cap =
        SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT | (colorReady ? 0 : SANE_CAP_INACTIVE);
    correction.constraint_type = SANE_CONSTRAINT_NONE;

    SANE_Option_Descriptor& profiles = own_[kColorProfiles];
    profiles.name = "color-profiles";
    profiles.title = "Color profiles";
    profiles.desc = "The source and destination profiles colour pages are matched through.";
    profiles.type = SANE_TYPE_STRING;
    profiles.unit = SANE_UNIT_NONE;
    profiles.size = kProfilesSize;
    // Without SANE_CAP_SOFT_SELECT the frontend can read this option but not set it.
    profiles.cap = SANE_CAP_SOFT_DETECT;
    profiles.constraint_type = SANE_CONSTRAINT_NONE;
}

// Asked anew at each use. A failure counts as 1, so that option 0 and the two own options remain.
SANE_Int OptionMap::WrappedCount() const {
    SANE_Int count = 0;
    if (backend_->control_option(wrapped_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
            SANE_STATUS_GOOD ||
        count < 1)
        return 1;
    return count;
}

double OptionMap::WrappedResolution() const {
    SANE_Word value = 0;
    backend_->control_option(wrapped_, resolutionIndex_, SANE_ACTION_GET_VALUE, &value, nullptr);
    return ValueOf(resolutionType_, value);
}

SANE_Status OptionMap::ApplyNative(SANE_Int* info) {
    if (resolutionIndex_ < 0)
        return SANE_STATUS_GOOD;
    const double wanted = nativeResolutions_.For(requested_);
    SANE_Word value = WordOf(resolutionType_, wanted);
    // Compared after conversion to the option's type, so rounding in WordOf does not look like a
    // difference. A device already at the value is not set again.
    if (WrappedResolution() != ValueOf(resolutionType_, value)) {
        SANE_Int wrappedInfo = 0;
        SANE_Status status = backend_->control_option(wrapped_, resolutionIndex_,
                                                      SANE_ACTION_SET_VALUE, &value, &wrappedInfo);
        if (status != SANE_STATUS_GOOD)
            return status;
        // The frontend did not ask for the native value, so whether the device rounded it is kept
        // from the frontend; the other flags, such as a reload of the options, are passed on.
        if (info)
            *info |= wrappedInfo & ~SANE_INFO_INEXACT;
    }
    // The device may have taken a value of its own.
    native_ = WrappedResolution();
    DebugLog(kDebugTrace, "resolution %g dpi scans at %g dpi", requested_, native_);
    return SANE_STATUS_GOOD;
}

const SANE_Option_Descriptor* OptionMap::Descriptor(SANE_Int index) {
    const SANE_Int count = WrappedCount();
    // With 10 wrapped options, 10 and 11 are the own ones and 12 gives null.
    if (index >= count)
        return index < count + kOwnCount ? &own_[index - count] : nullptr;
    const SANE_Option_Descriptor* option = backend_->get_option_descriptor(wrapped_, index);
    if (index != resolutionIndex_ || !option)
        return option;
    // A copy keeps the device's name, title and capabilities and changes only the constraint. The
    // pointer returned leads into this object, and the next call for this option rewrites it.
    resolution_ = *option;
    resolutionRange_.min = WordOf(resolutionType_, 1);
    resolutionRange_.max = WordOf(resolutionType_, nativeResolutions_.Highest());
    // Fixed-point options accept any value in the range, integer ones whole dpi.
    resolutionRange_.quant = resolutionType_ == SANE_TYPE_FIXED ? 0 : 1;
    resolution_.constraint_type = SANE_CONSTRAINT_RANGE;
    resolution_.constraint.range = &resolutionRange_;
    return &resolution_;
}

SANE_Status OptionMap::Control(SANE_Int index, SANE_Action action, void* value, SANE_Int* info) {
    // Cleared first because the steps below add their flags with |=.
    if (info)
        *info = 0;
    const SANE_Int count = WrappedCount();
    if (index == 0) {
        if (action != SANE_ACTION_GET_VALUE || !value)
            return SANE_STATUS_INVAL;
        *static_cast<SANE_Int*>(value) = count + kOwnCount;
        return SANE_STATUS_GOOD;
    }
    if (index < 0 || index >= count + kOwnCount)
        return SANE_STATUS_INVAL;
    if (index >= count)
        return ControlOwn(index - count, action, value, info);
    if (index == resolutionIndex_)
        return ControlResolution(action, value, info);
    // A local variable, as the reload flag is needed below even when the frontend passes no info.
    SANE_Int wrappedInfo = 0;
    SANE_Status status = backend_->control_option(wrapped_, index, action, value, &wrappedInfo);
    // Another option (a mode, a source) may have moved the device's resolution.
    if (status == SANE_STATUS_GOOD && (wrappedInfo & SANE_INFO_RELOAD_OPTIONS))
        ApplyNative(&wrappedInfo);
    if (info)
        *info = wrappedInfo;
    return status;
}

// Reading returns the request, not the device's value: with native 150, 300 and 600, a request of
// 200 reads back as 200 while the device is set to 300. A request of 1200 is cut to 600, written
// back to the caller and flagged as inexact.
SANE_Status OptionMap::ControlResolution(SANE_Action action, void* value, SANE_Int* info) {
    if (action == SANE_ACTION_GET_VALUE) {
        if (!value)
            return SANE_STATUS_INVAL;
        *static_cast<SANE_Word*>(value) = WordOf(resolutionType_, requested_);
        return SANE_STATUS_GOOD;
    }
    if (action == SANE_ACTION_SET_AUTO) {
        SANE_Status status =
            backend_->control_option(wrapped_, resolutionIndex_, action, value, info);
        if (status != SANE_STATUS_GOOD)
            return status;
        // The device's own choice becomes the request; ApplyNative may still move the device from
        // there to a configured resolution.
        requested_ = WrappedResolution();
    } else {
        if (!value)
            return SANE_STATUS_INVAL;
        double wanted = ValueOf(resolutionType_, *static_cast<SANE_Word*>(value));
        double clamped = std::fmax(1, std::fmin(wanted, nativeResolutions_.Highest()));
        if (clamped != wanted) {
            *static_cast<SANE_Word*>(value) = WordOf(resolutionType_, clamped);
            if (info)
                *info |= SANE_INFO_INEXACT;
        }
        requested_ = clamped;
    }
    if (info)
        *info |= SANE_INFO_RELOAD_PARAMS;
    return ApplyNative(info);
}

SANE_Status OptionMap::ControlOwn(SANE_Int own, SANE_Action action, void* value, SANE_Int* info) {
    if (action == SANE_ACTION_GET_VALUE) {
        if (!value)
            return SANE_STATUS_INVAL;
        if (own == kColorCorrection)
            *static_cast<SANE_Bool*>(value) = colorCorrection_;
        else
            std::memcpy(value, colorProfiles_.c_str(), colorProfiles_.size() + 1);
        return SANE_STATUS_GOOD;
    }
    // Reading is already done above, so this refuses changes to the profiles, and to the
    // correction while colour matching is not ready.
    if (own != kColorCorrection || !colorReady_)
        return SANE_STATUS_INVAL;
    // Automatic setting is refused too, as the descriptor does not offer it.
    if (action != SANE_ACTION_SET_VALUE || !value)
        return SANE_STATUS_INVAL;
    SANE_Bool wanted = *static_cast<SANE_Bool*>(value);
    if (wanted != SANE_TRUE && wanted != SANE_FALSE)
        return SANE_STATUS_INVAL;
    colorCorrection_ = wanted;
    if (info)
        *info |= SANE_INFO_RELOAD_PARAMS;
    return SANE_STATUS_GOOD;
}
