// A deliberately plain, slow rendering of the scaling arithmetic, written only to
// check the library against: every weight is worked out from its geometric meaning
// (the overlap of a destination pixel with a source pixel, or the position of a
// destination pixel between two source pixels), never from the library's tables.
#ifndef IMAGENH_TEST_REFERENCE_SCALE_H
#define IMAGENH_TEST_REFERENCE_SCALE_H

#include <cstdint>
#include <vector>

// The image src (height lines of RecordingImage::Stride(width) bytes, at 1, 8, 16, 24 or 48
// bits per pixel) scaled to newWidth x newHeight: newHeight lines of
// RecordingImage::Stride(newWidth) bytes whose bits and bytes after the last pixel are 0.
std::vector<uint8_t> ReferenceScale(const std::vector<uint8_t>& src, uint32_t width,
                                    uint32_t height, uint32_t bitsPerPixel, uint32_t newWidth,
                                    uint32_t newHeight);

#endif
