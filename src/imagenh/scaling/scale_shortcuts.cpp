#include "scaling/scale_shortcuts.h"

#include <cstdint>
#include <cstring>

#include "scaling/box_kernel.h"
#include "scaling/pixel_format.h"
#include "scaling/resampler.h"

namespace {

void CopyLines(const ScaleSizes& sizes, const ScaleLines& l) {
    const size_t width = static_cast<size_t>(sizes.dstWidth);
    const size_t bits = width * l.bitsPerPixel;
    const size_t whole = bits / 8;
    for (size_t y = 0; y < static_cast<size_t>(sizes.dstHeight); ++y) {
        const BYTE* from = l.source + y * l.sourceStride;
        BYTE* to = l.output + y * l.newStride;
        std::memcpy(to, from, whole);
        std::memset(to + whole, 0, l.newStride - whole);
        if (bits % 8) // the pixels of a 1-bit line's last byte, its other bits cleared
            to[whole] = static_cast<BYTE>(from[whole] & (0xFF00 >> (bits % 8)));
    }
}

void BoxLines(const BoxPlan& box, const ScaleSizes& sizes, const ScaleLines& l) {
    const BYTE* rows[kBoxMostSummed];
    const size_t pixelBytes = box.samples;
    for (size_t y = 0; y < static_cast<size_t>(sizes.dstHeight); ++y) {
        for (int r = 0; r < box.down; ++r)
            rows[r] = l.source + (y * box.down + r) * l.sourceStride;
        BYTE* to = l.output + y * l.newStride;
        box.line(box, rows, to);
        std::memset(to + pixelBytes, 0, l.newStride - pixelBytes);
    }
}

// Eight source bytes from `line` as a big-endian word (first pixel in bit 63); near the
// line's end, bytes past `available` read as 0.
uint64_t LoadBits(const BYTE* line, size_t available) {
    BYTE bytes[8] = {};
    if (available >= 8)
        std::memcpy(bytes, line, 8);
    else
        std::memcpy(bytes, line, available);
    uint64_t word = 0;
    for (BYTE b : bytes)
        word = word << 8 | b;
    return word;
}

// The bits at the odd positions 63, 61 ... 1 of `word`, in order, as 32 bits.
uint32_t OddBits(uint64_t word) {
    uint64_t x = (word >> 1) & 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<uint32_t>(x);
}

// 1-bit halving of both axes, straight on the bits. Each destination sample averages
// four samples of 0 or 255: apart, (h0 + h1) / 2 with h = (a + b) / 2 in {0, 127, 255};
// merged, 255 * count / 4. Either is at least 128 exactly when three or four of the
// four pixels are 1: one pair of the two lines full and the other not empty.
void MonoHalfLines(const ScaleSizes& sizes, const ScaleLines& l) {
    const size_t width = static_cast<size_t>(sizes.dstWidth);
    const size_t sourceBytes = (2 * width + 7) / 8;
    for (size_t y = 0; y < static_cast<size_t>(sizes.dstHeight); ++y) {
        const BYTE* top = l.source + 2 * y * l.sourceStride;
        const BYTE* bottom = top + l.sourceStride;
        BYTE* to = l.output + y * l.newStride;
        // Eight source bytes give 32 destination pixels, four bytes.
        for (size_t from = 0, at = 0; from < sourceBytes; from += 8, at += 4) {
            const uint64_t a = LoadBits(top + from, sourceBytes - from);
            const uint64_t b = LoadBits(bottom + from, sourceBytes - from);
            const uint64_t set =
                ((a & (a << 1)) & (b | (b << 1))) | ((b & (b << 1)) & (a | (a << 1)));
            const uint32_t bits = OddBits(set);
            const BYTE out[4] = {static_cast<BYTE>(bits >> 24), static_cast<BYTE>(bits >> 16),
                                 static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits)};
            std::memcpy(to + at, out, at + 4 <= l.newStride ? 4 : l.newStride - at);
        }
        // Pixels after the last destination pixel read source padding: clear them.
        const size_t whole = width / 8;
        if (width % 8)
            to[whole] &= static_cast<BYTE>(0xFF00 >> (width % 8));
        std::memset(to + whole + (width % 8 ? 1 : 0), 0, l.newStride - whole - (width % 8 ? 1 : 0));
    }
}

} // namespace

bool ScaleByShortcut(const ScaleSizes& sizes, const ScaleLines& l) {
    if (sizes.dstWidth == sizes.srcWidth && sizes.dstHeight == sizes.srcHeight) {
        CopyLines(sizes, l);
        return true;
    }
    FormatFacts format;
    if (!FindFormatFacts(sizes.engineFormat, &format) || format.largestSample != 255)
        return false;
    // The box averages divide as the plan would: once when its divisors merge.
    const PlannedDivisors planned = PlanDivisors(sizes.dstWidth, sizes.dstHeight, sizes.srcWidth,
                                                 sizes.srcHeight, format.factorLimit);
    BoxPlan box;
    if (!MakeBoxPlan(format.channels, sizes.srcWidth, sizes.srcHeight, sizes.dstWidth,
                     sizes.dstHeight, planned.horzFactor == 1, &box))
        return false;
    if (l.bitsPerPixel != 1) {
        BoxLines(box, sizes, l);
        return true;
    }
    // Other 1-bit shrinks go through the engine, with its one expanded line.
    if (box.across != 2 || box.down != 2)
        return false;
    MonoHalfLines(sizes, l);
    return true;
}
