/*
 * Rescales the samples of a grey or RGB page between 8 and 16 bits into a second page, then moves
 * the new pixels back, so a failed allocation leaves the page as it was.
 */
#include "page_depth.h"

#include <cstring>

bool ConvertDepth(Page& page, unsigned sampleBits, std::string& why) {
    if (page.bitsPerPixel == 1)
        return true;
    const unsigned samples = page.IsRgb() ? 3 : 1;
    const unsigned from = page.bitsPerPixel / samples;
    if (from == sampleBits)
        return true;
    Page converted;
    converted.width = page.width;
    converted.height = page.height;
    converted.bitsPerPixel = samples * sampleBits;
    if (!AllocatePixels(converted, why))
        return false;
    const size_t count = size_t(page.width) * samples;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* source = page.Line(y);
        uint8_t* target = converted.Line(y);
        for (size_t i = 0; i < count; ++i) {
            if (sampleBits == 8) {
                uint16_t value;
                std::memcpy(&value, source + 2 * i, 2);
                // The sum peaks at 65535 * 255 + 32767 = 16744192, well within 32 bits. A value of
                // 32896 gives 8421247 / 65535 = 128.
                target[i] = uint8_t((uint32_t(value) * 255 + 32767) / 65535);
            } else {
                const uint16_t value = uint16_t(source[i] * 257);
                std::memcpy(target + 2 * i, &value, 2);
            }
        }
    }
    // Only the depth and pixels are replaced; resolution, profile and metadata stay with the page.
    page.bitsPerPixel = converted.bitsPerPixel;
    page.pixels = std::move(converted.pixels);
    return true;
}
