/*
 * Rounds a line's bits up to whole bytes or 4-byte units: 10 one-bit pixels take 2 bytes packed, 4
 * in the record.
 */
#include "frame_layout.h"

namespace {
const uint64_t kLimit = uint64_t(1) << 31;
}

uint32_t PackedLineBytes(uint64_t width, uint32_t bitsPerPixel) {
    uint64_t bytes = (width * bitsPerPixel + 7) / 8;
    // The width is checked as well, since a huge one could wrap the product.
    return width < kLimit && bytes < kLimit ? uint32_t(bytes) : 0;
}

uint32_t RecordLineBytes(uint64_t width, uint32_t bitsPerPixel) {
    uint64_t bytes = (width * bitsPerPixel + 31) / 32 * 4;
    return width < kLimit && bytes < kLimit ? uint32_t(bytes) : 0;
}
