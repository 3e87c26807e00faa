/*
 * Keeps the image record's Data pointer on a vector it owns, and logs what each SetImage call
 * received together with the dimensions at that moment.
 */
#include "recording_image.h"

ULONG RecordingImage::Stride(ULONG width, ULONG bitsPerPixel) {
    // Rounds a line up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 8 =
    // 18, and clearing the low two bits gives 16.
    return ((bitsPerPixel * width + 31) / 8) & ~3u;
}

RecordingImage::RecordingImage(ULONG width, LONG height, ULONG bitsPerPixel)
    : RecordingImage(width, height, bitsPerPixel,
                     std::vector<BYTE>(static_cast<size_t>(Stride(width, bitsPerPixel)) *
                                       (height > 0 ? height : 0))) {}

RecordingImage::RecordingImage(ULONG width, LONG height, ULONG bitsPerPixel,
                               const std::vector<BYTE>& pixels)
    : storage(pixels) {
    Width = width;
    Height = height;
    BytesPerLine = Stride(width, bitsPerPixel);
    Reserved = 0xA5A5A5A5u;
    BitsPerPixel = bitsPerPixel;
    Data = storage.data();
}

LONG RecordingImage::SetImage(BYTE* pixels, ULONG size, ULONG flag) {
    // Logged before BitsPerPixel can change below.
    calls.push_back(
        {std::vector<BYTE>(pixels, pixels + size), size, flag, Width, Height, BytesPerLine});
    storage.assign(pixels, pixels + size);
    // assign may have moved the buffer, so Data must be taken again.
    Data = storage.data();
    if (bitsAfterSetImage)
        BitsPerPixel = bitsAfterSetImage;
    return 0;
}
