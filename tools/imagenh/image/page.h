// One page of an image, held the way the library's image record holds pixels.
#ifndef IMAGENH_TOOL_PAGE_H
#define IMAGENH_TOOL_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "metadata.h"

// Lines are padded to the library's stride (a multiple of 4 bytes); 16-bit samples are in
// host byte order; a 1-bit pixel is 1 for white, like the 255 it becomes when scaled.
struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0; // 1, 8 or 16 grey; 24 or 48 RGB
    Bytes pixels;
    double xResolution = 0; // pixels per inch; 0 when the file gives none
    double yResolution = 0;
    bool resolutionUnitless = false;      // the resolution gives only the pixels' aspect
    bool resolutionInCentimetres = false; // the file gave it per centimetre
    Bytes iccProfile;                     // embedded colour profile, empty when none
    Metadata metadata;
    // From the reader, for the user: what it left out, and (shown under --verbose) what it
    // did to the file's layout.
    std::vector<std::string> warnings, notes;

    bool IsRgb() const { return bitsPerPixel == 24 || bitsPerPixel == 48; }
    uint32_t Stride() const;
    uint8_t* Line(uint32_t y) { return pixels.data() + size_t(y) * Stride(); }
    const uint8_t* Line(uint32_t y) const { return pixels.data() + size_t(y) * Stride(); }
};

// The library's line stride: bits per line rounded up to 32, in bytes.
uint64_t LineStride(uint64_t width, uint32_t bitsPerPixel);

// Whether the library can hold a page of this size: its buffers, one spare line included,
// stay below 2^31 bytes. Fills `why` when not. Every decoder asks before allocating.
bool PageSizeAcceptable(uint64_t width, uint64_t height, uint32_t bitsPerPixel, std::string& why);

// Allocates the pixels of a page whose size PageSizeAcceptable approved.
bool AllocatePixels(Page& page, std::string& why);

// "8-bit grey", "48-bit RGB", ... for messages.
std::string DescribeDepth(uint32_t bitsPerPixel);
// The same after its article: "an 8-bit grey", "a 48-bit RGB".
std::string ADepth(uint32_t bitsPerPixel);

#endif
