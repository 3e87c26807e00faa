/*
 * Turns a page into grey, black and white or RGB in place, as the mode asks. Each conversion has
 * Reshaped check memory and allocate a second page, fills that page from the first, and lets Adopt
 * move the result back. A page already in the wanted form returns at once. RGB reaches black and
 * white by way of grey, so both use the same luma.
 */
#include "page_mode.h"

#include <cstring>

#include "io/memory_limit.h"

namespace {

// The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of byte 1.
bool BitAt(const uint8_t* line, uint32_t x) {
    return (line[x / 8] >> (7 - x % 8)) & 1;
}

// The weights add up to 1000, so white stays white, and the 500 rounds to nearest: 8-bit pure red
// gives (76245 + 500) / 1000 = 76. For 16-bit samples the sum is at most 65535500, which fits 32
// bits.
template <typename Sample> Sample Luma(const Sample* rgb) {
    return Sample((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// Copies a page's other fields onto a page of a new depth, for its pixels to be filled.
bool Reshaped(const Page& page, uint32_t bitsPerPixel, Page& result, std::string& why) {
    result.width = page.width;
    result.height = page.height;
    result.bitsPerPixel = bitsPerPixel;
    // Both pages are held while one is made from the other.
    return WithinMemoryLimit(page.pixels.size() +
                                 LineStride(page.width, bitsPerPixel) * page.height,
                             "converting the page", why) &&
           AllocatePixels(result, why);
}

// The sizes already agree through Reshaped, so depth and pixels are all that has to move;
// everything else the page carries is kept.
void Adopt(Page& page, Page& converted) {
    page.bitsPerPixel = converted.bitsPerPixel;
    page.pixels = std::move(converted.pixels);
}

// Sample must match the page's depth, uint8_t for 24 bits and uint16_t for 48, because it sets the
// 3 or 6 bytes read per pixel. Samples go through memcpy, as the buffer is plain bytes.
template <typename Sample> void GreyFromRgb(const Page& page, Page& grey) {
    for (uint32_t y = 0; y < page.height; ++y) {
        Sample rgb[3], value;
        for (uint32_t x = 0; x < page.width; ++x) {
            std::memcpy(rgb, page.Line(y) + size_t(x) * sizeof rgb, sizeof rgb);
            value = Luma(rgb);
            std::memcpy(grey.Line(y) + size_t(x) * sizeof value, &value, sizeof value);
        }
    }
}

template <typename Sample> void RgbFromGrey(const Page& page, Page& rgb) {
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            Sample value;
            // One-bit pages come here with uint8_t samples, so a set bit becomes 255 in all three
            // channels.
            if (page.bitsPerPixel == 1)
                value = BitAt(page.Line(y), x) ? Sample(~Sample(0)) : 0;
            else
                std::memcpy(&value, page.Line(y) + size_t(x) * sizeof value, sizeof value);
            for (int c = 0; c < 3; ++c)
                std::memcpy(rgb.Line(y) + (size_t(x) * 3 + c) * sizeof value, &value, sizeof value);
        }
    }
}

bool ToGrey(Page& page, std::string& why) {
    Page grey;
    if (page.bitsPerPixel == 1) {
        if (!Reshaped(page, 8, grey, why))
            return false;
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                grey.Line(y)[x] = BitAt(page.Line(y), x) ? 255 : 0;
    } else if (page.bitsPerPixel == 24) {
        if (!Reshaped(page, 8, grey, why))
            return false;
        GreyFromRgb<uint8_t>(page, grey);
    } else if (page.bitsPerPixel == 48) {
        if (!Reshaped(page, 16, grey, why))
            return false;
        GreyFromRgb<uint16_t>(page, grey);
    } else {
        // Grey of 8 or 16 bits is kept at its own depth.
        return true;
    }
    Adopt(page, grey);
    return true;
}

bool ToLineArt(Page& page, unsigned threshold, std::string& why) {
    if (page.bitsPerPixel == 1)
        return true;
    // After this the page is 8 or 16-bit grey, the two cases the loop below tells apart.
    if (page.IsRgb() && !ToGrey(page, why))
        return false;
    Page bilevel;
    if (!Reshaped(page, 1, bilevel, why))
        return false;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* line = page.Line(y);
        uint8_t* target = bilevel.Line(y);
        for (uint32_t x = 0; x < page.width; ++x) {
            bool white;
            if (page.bitsPerPixel == 16) {
                uint16_t value;
                std::memcpy(&value, line + size_t(x) * 2, 2);
                // The threshold is on the 8-bit scale, and 257 stretches it to 16 bits: 128
                // becomes 32896, so both depths split at the same level. A threshold of 0 makes
                // every pixel white.
                white = value >= threshold * 257;
            } else {
                white = line[x] >= threshold;
            }
            if (white)
                target[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    Adopt(page, bilevel);
    return true;
}

bool ToColour(Page& page, std::string& why) {
    if (page.IsRgb())
        return true;
    Page rgb;
    // 16-bit grey keeps its precision as 48-bit RGB; 1-bit and 8-bit pages become 24-bit.
    if (!Reshaped(page, page.bitsPerPixel == 16 ? 48 : 24, rgb, why))
        return false;
    if (page.bitsPerPixel == 16)
        RgbFromGrey<uint16_t>(page, rgb);
    else
        RgbFromGrey<uint8_t>(page, rgb);
    Adopt(page, rgb);
    return true;
}

} // namespace

// The threshold matters only for Lineart.
bool ConvertPage(Page& page, PageMode mode, unsigned threshold, std::string& why) {
    switch (mode) {
    case PageMode::AsIs:
        return true;
    case PageMode::Color:
        return ToColour(page, why);
    case PageMode::Gray:
        return ToGrey(page, why);
    case PageMode::Lineart:
        return ToLineArt(page, threshold, why);
    }
    return true;
}
