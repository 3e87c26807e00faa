#include "frame_layout.h"

#include <cmath>

namespace {
const uint64_t kLimit = uint64_t(1) << 31;
}

uint32_t PackedLineBytes(uint64_t width, uint32_t bitsPerPixel) {
    uint64_t bytes = (width * bitsPerPixel + 7) / 8;
    return width < kLimit && bytes < kLimit ? uint32_t(bytes) : 0;
}

uint32_t RecordLineBytes(uint64_t width, uint32_t bitsPerPixel) {
    uint64_t bytes = (width * bitsPerPixel + 31) / 32 * 4;
    return width < kLimit && bytes < kLimit ? uint32_t(bytes) : 0;
}

bool ScaledSide(uint32_t side, double factor, uint32_t& result) {
    double value = std::floor(side * factor + 0.5);
    if (!(value < double(kLimit)))
        return false;
    result = value < 1 ? 1 : uint32_t(value);
    return true;
}
