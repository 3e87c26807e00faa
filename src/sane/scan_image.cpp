#include "scan_image.h"

#include <cstdlib>
#include <cstring>

#include "frame_layout.h"

namespace {
// The library's own buffers for a record stay below 2^31 bytes, one spare line included.
const uint64_t kRecordLimit = uint64_t(1) << 31;
} // namespace

ScanImage::ScanImage() {
    Width = 0;
    Height = 0;
    BytesPerLine = 0;
    Reserved = 0;
    BitsPerPixel = 0;
    Data = nullptr;
}

ScanImage::~ScanImage() {
    Release();
}

void ScanImage::Release() {
    std::free(Data);
    Data = nullptr;
    Width = BytesPerLine = 0;
    Height = 0;
    capacity_ = 0;
    copyFailed_ = false;
}

void ScanImage::DropPixels() {
    std::free(Data);
    Data = nullptr;
    capacity_ = 0;
}

bool ScanImage::Allocate(uint32_t width, uint32_t lines, uint32_t bitsPerPixel) {
    Release();
    uint32_t stride = RecordLineBytes(width, bitsPerPixel);
    if (width == 0 || stride == 0)
        return false;
    Width = width;
    BitsPerPixel = bitsPerPixel;
    BytesPerLine = stride;
    return Reserve(lines == 0 ? 1 : lines);
}

bool ScanImage::Reserve(uint32_t lines) {
    if (lines <= capacity_)
        return true;
    if ((uint64_t(lines) + 1) * BytesPerLine >= kRecordLimit)
        return false;
    // Below the check above: the size fits 31 bits.
    const size_t bytes = size_t(lines) * BytesPerLine;
    void* grown = std::realloc(Data, bytes);
    if (!grown)
        return false;
    Data = static_cast<BYTE*>(grown);
    std::memset(Data + size_t(capacity_) * BytesPerLine, 0,
                bytes - size_t(capacity_) * BytesPerLine);
    capacity_ = lines;
    return true;
}

LONG ScanImage::SetImage(BYTE* pixels, ULONG size, ULONG) {
    // The library has read the scanned lines by now; they go before the copy is made, so
    // that the page, the library's result and the copy are never held at once.
    std::free(Data);
    capacity_ = 0;
    Data = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (!Data) {
        copyFailed_ = true;
        return 1;
    }
    std::memcpy(Data, pixels, size);
    return 0;
}
