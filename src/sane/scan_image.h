// The backend's image record, as a driver keeps one: it owns a page's pixels in the
// library's layout (lines padded to 4 bytes, 1-bit pixels 1 for white, 16-bit samples in
// host order), and SetImage replaces them with a copy of the lines the library hands over.
#ifndef IMAGENH_SANE_SCAN_IMAGE_H
#define IMAGENH_SANE_SCAN_IMAGE_H

#include <cstdint>

#include "imagenh.h"

class ScanImage : public CS_ImageData {
  public:
    ScanImage();
    ScanImage(const ScanImage&) = delete;
    ScanImage& operator=(const ScanImage&) = delete;
    ~ScanImage() override;

    // Room for `lines` lines of `width` pixels (zeroed); false when the size does not fit
    // the record or there is no memory. Releases what it held before.
    bool Allocate(uint32_t width, uint32_t lines, uint32_t bitsPerPixel);
    // Room for at least `lines` lines, keeping those held; for pages of unknown height.
    bool Reserve(uint32_t lines);
    uint32_t Capacity() const { return capacity_; }
    uint8_t* Line(uint32_t y) { return Data + uint64_t(y) * BytesPerLine; }
    void Release();
    // Frees the pixels and keeps the size.
    void DropPixels();

    LONG SetImage(BYTE* pixels, ULONG size, ULONG flag) override;
    // The library ignores SetImage's result, so the caller asks.
    bool CopyFailed() const { return copyFailed_; }

  private:
    uint32_t capacity_ = 0; // lines the buffer holds
    bool copyFailed_ = false;
};

#endif
