// A driver's image record for tests: owns its pixels and records every SetImage call.
#ifndef IMAGENH_TEST_RECORDING_IMAGE_H
#define IMAGENH_TEST_RECORDING_IMAGE_H

#include <cstdint>
#include <vector>

#include "imagenh.h"

struct SetImageCall {
    std::vector<BYTE> pixels;
    ULONG size;
    ULONG flag;
    ULONG widthDuringCall;
    LONG heightDuringCall;
    ULONG bytesPerLineDuringCall;
};

class RecordingImage : public CS_ImageData {
  public:
    // Lines of `stride` bytes; the stride defaults to the library's rule.
    RecordingImage(ULONG width, LONG height, ULONG bitsPerPixel);
    RecordingImage(ULONG width, LONG height, ULONG bitsPerPixel, const std::vector<BYTE>& pixels);

    LONG SetImage(BYTE* pixels, ULONG size, ULONG flag) override;

    static ULONG Stride(ULONG width, ULONG bitsPerPixel);
    BYTE* Line(LONG y) { return Data + static_cast<size_t>(y) * Stride(Width, BitsPerPixel); }

    std::vector<BYTE> storage;
    std::vector<SetImageCall> calls;
    // When set, SetImage changes BitsPerPixel to this value.
    ULONG bitsAfterSetImage = 0;
};

#endif
