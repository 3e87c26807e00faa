// The frontend's options: the wrapped device's own, passed through with their
// constraints, except `resolution`, which becomes any resolution from 1 dpi to the highest
// the device scans at; then color-correction and the read-only color-profiles.
#ifndef IMAGENH_SANE_OPTION_MAP_H
#define IMAGENH_SANE_OPTION_MAP_H

#include <sane/sane.h>

#include <string>
#include <vector>

#include "native_resolutions.h"
#include "wrapped_backend.h"

class OptionMap {
  public:
    // `configured`: the resolutions imagenh.conf lists for the device, or none for the
    // device's own. `colorProfiles` is shown as the chosen profiles; matching is offered
    // only when `colorReady`.
    void Attach(const WrappedBackend* backend, SANE_Handle wrapped,
                const std::vector<double>& configured, bool colorReady,
                const std::string& colorProfiles);

    const SANE_Option_Descriptor* Descriptor(SANE_Int index);
    SANE_Status Control(SANE_Int index, SANE_Action action, void* value, SANE_Int* info);

    // The resolution asked for and the one the device scans at; 0 when the device has no
    // resolution option, which leaves pages at the size they are scanned.
    double Requested() const { return requested_; }
    double Native() const { return native_; }
    bool ColorCorrection() const { return colorReady_ && colorCorrection_; }
    // Sets the device to the native resolution for the request, unless it is there.
    SANE_Status ApplyNative(SANE_Int* info = nullptr);

  private:
    SANE_Int WrappedCount() const;
    double WrappedResolution() const;
    SANE_Status ControlResolution(SANE_Action action, void* value, SANE_Int* info);
    SANE_Status ControlOwn(SANE_Int own, SANE_Action action, void* value, SANE_Int* info);

    const WrappedBackend* backend_ = nullptr;
    SANE_Handle wrapped_ = nullptr;
    SANE_Int resolutionIndex_ = -1;
    SANE_Value_Type resolutionType_ = SANE_TYPE_INT;
    NativeResolutions nativeResolutions_;
    double requested_ = 0, native_ = 0;
    SANE_Option_Descriptor resolution_{};
    SANE_Range resolutionRange_{};
    bool colorReady_ = false;
    SANE_Bool colorCorrection_ = SANE_FALSE;
    std::string colorProfiles_;
    SANE_Option_Descriptor own_[2]{};
};

#endif
