// The side-by-side workloads and the source images they share.
#ifndef IMAGENH_PEERS_WORKLOADS_H
#define IMAGENH_PEERS_WORKLOADS_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct Workload {
    const char* name;
    int bitsPerPixel; // 1, 8, 24 or 48
    int srcWidth, srcHeight, dstWidth, dstHeight;

    bool Shrinks() const { return dstWidth < srcWidth; }
    bool IntegerShrink() const {
        return Shrinks() && srcWidth % dstWidth == 0 && srcHeight % dstHeight == 0 &&
               srcWidth / dstWidth == srcHeight / dstHeight;
    }
    int Channels() const { return bitsPerPixel == 24 || bitsPerPixel == 48 ? 3 : 1; }
    int SampleBytes() const { return bitsPerPixel == 48 ? 2 : 1; }
    // Tightly packed bytes per line, as the peers take them (1-bit lines are packed bits).
    size_t PackedLine(int width) const {
        return bitsPerPixel == 1 ? (static_cast<size_t>(width) + 7) / 8
                                 : static_cast<size_t>(width) * Channels() * SampleBytes();
    }
    // The driver record's line stride: padded to a multiple of 4 bytes.
    size_t PaddedLine(int width) const {
        return (static_cast<size_t>(bitsPerPixel) * width + 31) / 32 * 4;
    }
    size_t SourceBytes() const { return PaddedLine(srcWidth) * srcHeight; }
    size_t ResultBytes() const { return PaddedLine(dstWidth) * dstHeight; }
};

// Random content, padded lines; peers that cannot take a stride only see widths whose
// packed and padded lines agree, or are given the stride explicitly.
struct SourceImage {
    std::vector<uint8_t> pixels;
    size_t stride = 0;
};

SourceImage MakeSource(const Workload& w);

#endif
