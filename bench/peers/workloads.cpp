/*
 * Fills a source image with pseudo-random bytes from a generator seeded by width and bit depth, so
 * repeated runs time the same pixels.
 */
#include "workloads.h"

#include <random>

SourceImage MakeSource(const Workload& w) {
    SourceImage image;
    image.stride = w.PaddedLine(w.srcWidth);
    image.pixels.resize(w.SourceBytes());
    std::mt19937_64 random(static_cast<uint64_t>(w.srcWidth) * 131 + w.bitsPerPixel);
    // Only whole groups of 8 bytes are filled; a shorter tail keeps the zeros from resize.
    for (size_t i = 0; i + 8 <= image.pixels.size(); i += 8) {
        uint64_t bits = random();
        for (int b = 0; b < 8; ++b)
            image.pixels[i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    return image;
}
