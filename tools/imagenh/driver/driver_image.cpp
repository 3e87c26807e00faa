#include "driver_image.h"

#include <new>

DriverImage::DriverImage(Page& page) : storage_(std::move(page.pixels)) {
    Width = page.width;
    Height = LONG(page.height);
    BytesPerLine = page.Stride();
    Reserved = 0;
    BitsPerPixel = page.bitsPerPixel;
    Data = storage_.data();
    originalWidth_ = Width;
    originalHeight_ = Height;
}

LONG DriverImage::SetImage(BYTE* pixels, ULONG size, ULONG) {
    // The library has read the old pixels by now. They go before the copy is made, so that
    // the old image, the library's new one and the copy are never held at once.
    Bytes().swap(storage_);
    // No exception may cross the library's frames.
    try {
        storage_.assign(pixels, pixels + size);
    } catch (const std::bad_alloc&) {
        copyFailed_ = true;
        Data = nullptr;
        return 1;
    }
    Data = storage_.data();
    return 0;
}

void DriverImage::Release(Page& page) {
    page.width = copyFailed_ ? originalWidth_ : Width;
    page.height = ULONG(copyFailed_ ? originalHeight_ : Height);
    page.pixels = std::move(storage_);
    Data = nullptr;
}
