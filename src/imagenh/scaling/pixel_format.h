// The engine's four sample formats as one trait, and the one place that turns a
// format number into it. Everything that differs between the formats follows from the
// sample type and the samples per pixel.
#ifndef IMAGENH_SCALING_PIXEL_FORMAT_H
#define IMAGENH_SCALING_PIXEL_FORMAT_H

#include <cstdint>

template <typename SampleType, int SamplesPerPixel> struct PixelFormat {
    using Sample = SampleType;
    // Weighted sums of one line, and of both axes under a combined divisor up to
    // kFactorLimit, fit in this.
    using Sum = uint32_t;
    static constexpr int kChannels = SamplesPerPixel;
    static constexpr uint32_t kLargestSample = sizeof(Sample) == 1 ? 255u : 65535u;
    // The largest divisor whose product with the largest sample stays below 2^32.
    static constexpr uint32_t kFactorLimit = sizeof(Sample) == 1 ? 16777216u : 65536u;
    static_assert(uint64_t{kLargestSample} * kFactorLimit <= UINT32_MAX,
                  "sums must fit the accumulator");
};

using Gray8 = PixelFormat<uint8_t, 1>;
using Gray16 = PixelFormat<uint16_t, 1>;
using Rgb24 = PixelFormat<uint8_t, 3>;
using Rgb48 = PixelFormat<uint16_t, 3>;

// Calls visit(Format{}) for the format of `pixelBits` (8, 16, 24, 48) and returns true;
// false, without a call, for any other value.
template <typename Visit> bool VisitPixelFormat(int32_t pixelBits, Visit visit) {
    switch (pixelBits) {
    case 8:
        visit(Gray8{});
        return true;
    case 16:
        visit(Gray16{});
        return true;
    case 24:
        visit(Rgb24{});
        return true;
    case 48:
        visit(Rgb48{});
        return true;
    default:
        return false;
    }
}

// The facts of a format for code that needs no template.
struct FormatFacts {
    int channels;
    uint32_t largestSample;
    uint32_t factorLimit;
};

// False for an unknown format.
inline bool FindFormatFacts(int32_t pixelBits, FormatFacts* facts) {
    return VisitPixelFormat(pixelBits, [facts](auto format) {
        using Format = decltype(format);
        *facts = FormatFacts{Format::kChannels, Format::kLargestSample, Format::kFactorLimit};
    });
}

#endif
