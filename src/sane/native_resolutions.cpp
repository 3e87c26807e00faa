/*
 * Keeps a sorted list or a range and picks the resolution to scan at. An empty listed_ means the
 * range counts, so an empty list behaves as the range 0 to 0.
 */
#include "native_resolutions.h"

#include <algorithm>
#include <cmath>

NativeResolutions NativeResolutions::Listed(std::vector<double> resolutions) {
    NativeResolutions native;
    std::sort(resolutions.begin(), resolutions.end());
    native.listed_ = std::move(resolutions);
    return native;
}

NativeResolutions NativeResolutions::Range(double minimum, double maximum, double quant) {
    NativeResolutions native;
    native.minimum_ = minimum;
    native.maximum_ = std::max(minimum, maximum);
    native.quant_ = quant > 0 ? quant : 0;
    return native;
}

double NativeResolutions::Highest() const {
    return listed_.empty() ? maximum_ : listed_.back();
}

double NativeResolutions::For(double requested) const {
    if (!listed_.empty()) {
        auto at = std::lower_bound(listed_.begin(), listed_.end(), requested);
        return at == listed_.end() ? listed_.back() : *at;
    }
    if (requested <= minimum_)
        return minimum_;
    if (requested >= maximum_)
        return maximum_;
    if (quant_ == 0)
        return requested;
    // A step up, unless the request already sits on one.
    double steps = std::ceil((requested - minimum_) / quant_ - 1e-9);
    // With minimum 75 and quant 25, a request of 110 is 1.4 steps, rounded up to 2, giving 125.
    // The 1e-9 absorbs rounding errors; min() handles a maximum that lies between steps.
    return std::min(maximum_, minimum_ + steps * quant_);
}
