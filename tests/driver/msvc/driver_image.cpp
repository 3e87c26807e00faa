/*
 * Gives each image a block of its own: the constructor and SetImage fill Data through Copy, and
 * the destructor frees it and counts itself, so a test can see whether the record was destroyed.
 */
#include "driver_image.h"

#include "runtime.h"

namespace {
BYTE* Copy(const BYTE* pixels, ULONG size) {
    BYTE* copy = static_cast<BYTE*>(AllocateBlock(size));
    if (copy)
        memcpy(copy, pixels, size);
    return copy;
}
} // namespace

unsigned int DriverImage::destructions = 0;

DriverImage::DriverImage(ULONG bitsPerPixel, ULONG width, ULONG height, const BYTE* lines,
                         ULONG size) {
    Width = width;
    Height = static_cast<LONG>(height);
    BytesPerLine = 0;
    Reserved = kReserved;
    BitsPerPixel = bitsPerPixel;
    Data = Copy(lines, size);
}

DriverImage::~DriverImage() {
    ++destructions;
    FreeBlock(Data);
}

LONG DriverImage::SetImage(BYTE* pixels, ULONG size, ULONG flag) {
    ++setImageCalls;
    lastSize = size;
    lastFlag = flag;
    // The old block goes first, so pixels must not point into Data.
    FreeBlock(Data);
    Data = Copy(pixels, size);
    return 0;
}
