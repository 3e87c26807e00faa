// The driver's image record, laid out by this compiler: its own destructor in slot 0,
// SetImage in slot 1. It keeps a copy of what SetImage is given, on the process heap.
#ifndef IMAGENH_MSVC_SUITE_DRIVER_IMAGE_H
#define IMAGENH_MSVC_SUITE_DRIVER_IMAGE_H

#include <windows.h>

#include "imagenh.h"

class DriverImage : public CS_ImageData {
  public:
    // An image of the given size and depth whose lines are a copy of size bytes.
    DriverImage(ULONG bitsPerPixel, ULONG width, ULONG height, const BYTE* lines, ULONG size);
    DriverImage(const DriverImage&) = delete;
    DriverImage& operator=(const DriverImage&) = delete;
    ~DriverImage() override;

    LONG SetImage(BYTE* pixels, ULONG size, ULONG flag) override;

    static constexpr ULONG kReserved = 0x5A5A5A5Au;
    static unsigned int destructions;
    unsigned int setImageCalls = 0;
    ULONG lastSize = 0;
    ULONG lastFlag = 0;
};

#endif
