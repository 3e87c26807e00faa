/*
 * Blends each pixel of a line with white and drops its alpha sample, using one template for both
 * 8-bit and 16-bit samples.
 */
#include "flatten.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename Sample>
void Composite(const uint8_t* source, uint8_t* target, uint32_t width, unsigned colours,
               bool premultiplied) {
    const uint64_t max = Sample(~Sample(0));
    for (uint32_t x = 0; x < width; ++x) {
        Sample pixel[4];
        std::memcpy(pixel, source + size_t(x) * (colours + 1) * sizeof(Sample),
                    (colours + 1) * sizeof(Sample));
        const uint64_t alpha = pixel[colours];
        for (unsigned c = 0; c < colours; ++c) {
            uint64_t value = pixel[c];
            // With max 255 and alpha 128, an unassociated 100 gives (12800 + 32385 + 127) / 255 =
            // 177, and a premultiplied 50 gives 50 + 127 = 177. The min matters when a
            // premultiplied colour exceeds its alpha: 200 with alpha 100 would give 355.
            uint64_t out = premultiplied ? std::min(max, value + max - alpha)
                                         : (value * alpha + max * (max - alpha) + max / 2) / max;
            Sample sample = Sample(out);
            std::memcpy(target + (size_t(x) * colours + c) * sizeof(Sample), &sample,
                        sizeof sample);
        }
    }
}

} // namespace

void FlattenLine(const uint8_t* source, uint8_t* target, uint32_t width, unsigned colours,
                 unsigned bits, bool premultiplied) {
    if (bits == 16)
        Composite<uint16_t>(source, target, width, colours, premultiplied);
    else
        Composite<uint8_t>(source, target, width, colours, premultiplied);
}
