// What the driver's side does to a scanned page through the library's public interface:
// Scale to the requested size, then colour matching through CS_ICMFunction with the
// device's settings and profiles (mode 3, method 2, as `imagenh process` does).
#ifndef IMAGENH_SANE_PAGE_ENHANCEMENT_H
#define IMAGENH_SANE_PAGE_ENHANCEMENT_H

#include <sane/sane.h>

#include <string>

#include "scan_image.h"

// Scales the record to `width` x `height`; the record is unchanged when it has that size
// already. NO_MEM when the library had no memory (the record is then released), INVAL
// for a shrink the library's sums cannot hold.
SANE_Status ScaleImage(ScanImage& image, uint32_t width, uint32_t height);

class ColorCorrection {
  public:
    ColorCorrection() = default;
    ColorCorrection(const ColorCorrection&) = delete;
    ColorCorrection& operator=(const ColorCorrection&) = delete;
    ~ColorCorrection();

    // Reads the device's settings and builds its transform; false, with the reason in
    // `Profiles()`, when the device has none to match with. Key and name are UTF-8.
    bool Prepare(const std::string& deviceKey, const std::string& deviceName);
    bool Ready() const { return object_ != nullptr; }
    // "source.icc -> destination.icm", or why there is no matching.
    const std::string& Profiles() const { return profiles_; }
    // Matches an RGB record in place; grey and 1-bit records stay as they are.
    SANE_Status Match(ScanImage& image);

  private:
    CICMFunction* object_ = nullptr;
    std::string profiles_ = "none";
};

#endif
