/*
 * Scales an image with plain integer sums, one output sample at a time. The packed lines are first
 * unpacked into plain numbers; then each axis gets a list of weighted source positions for every
 * destination position, worked out independently of the other axis. Each output sample is the
 * doubly weighted sum over both lists, divided by the axes' divisors, and the result is packed
 * again in the same format. All divisions truncate, and the place where they happen affects the
 * result.
 */
#include "reference_scale.h"

#include <algorithm>

#include "recording_image.h"

namespace {

struct Tap {
    uint64_t source; // index of the source pixel or line
    uint64_t weight;
};

// The weights in each destination's list add up to divisor, so an area of one value keeps that
// value after the division.
struct Axis {
    std::vector<std::vector<Tap>> taps; // per destination pixel or line
    uint64_t divisor;
};

Axis AxisWeights(uint64_t src, uint64_t dst) {
    Axis axis;
    axis.taps.resize(dst);
    if (dst < src) {
        // Destination pixel i spans [i * src, (i + 1) * src), source pixel p spans
        // [p * dst, (p + 1) * dst): the weight is their overlap.
        axis.divisor = src;
        // Shrinking 5 to 2, destination 0 spans [0, 5) and sources span 2 each: sources 0, 1 and 2
        // weigh 2, 2 and 1, which add up to 5. Source 2 gives its other 1 to destination 1.
        for (uint64_t i = 0; i < dst; ++i) {
            const uint64_t begin = i * src, end = (i + 1) * src;
            // Starts at the source pixel that contains begin and stops before the first one past
            // the end, so no overlap is zero.
            for (uint64_t p = begin / dst; p * dst < end; ++p) {
                const uint64_t overlap = std::min(end, (p + 1) * dst) - std::max(begin, p * dst);
                axis.taps[i].push_back({p, overlap});
            }
        }
    } else if (dst > src) {
        // Destination k stands at source position k * (src - 1) / (dst - 1).
        axis.divisor = 65536;
        for (uint64_t k = 0; k < dst; ++k) {
            if (src == 1) {
                axis.taps[k].push_back({0, 65536});
                continue;
            }
            // The fraction is kept in 65536ths. Enlarging 2 to 4, destination 1 has pos 1, left 0
            // and right 65536 / 3 = 21845, so the weights are 43691 and 21845.
            const uint64_t pos = k * (src - 1);
            const uint64_t left = pos / (dst - 1);
            const uint64_t right = pos % (dst - 1) * 65536 / (dst - 1);
            axis.taps[k].push_back({left, 65536 - right});
            // The last destination falls exactly on the last source pixel with right 0; adding a
            // tap for left + 1 there would read beyond the source.
            if (right != 0)
                axis.taps[k].push_back({left + 1, right});
        }
    } else {
        axis.divisor = 1;
        for (uint64_t i = 0; i < dst; ++i)
            axis.taps[i].push_back({i, 1});
    }
    return axis;
}

// One sample plane per channel, as plain numbers.
struct Image {
    uint64_t width, height, channels;
    std::vector<uint64_t> samples; // (y * width + x) * channels + c
    uint64_t& at(uint64_t x, uint64_t y, uint64_t c) {
        return samples[(y * width + x) * channels + c];
    }
};

Image Unpack(const std::vector<uint8_t>& src, uint32_t width, uint32_t height, uint32_t bits) {
    const uint64_t channels = bits == 24 || bits == 48 ? 3 : 1;
    Image image{width, height, channels,
                std::vector<uint64_t>(uint64_t{width} * height * channels)};
    const uint64_t stride = RecordingImage::Stride(width, bits);
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* line = src.data() + y * stride;
        for (uint64_t x = 0; x < width; ++x) {
            for (uint64_t c = 0; c < channels; ++c) {
                const uint64_t k = x * channels + c;
                uint64_t value;
                // One-bit pixels start at the highest bit of a byte and become 0 or 255, so they
                // are averaged like 8-bit grey. Samples of 16 bits are stored low byte first.
                if (bits == 1)
                    value = (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                else if (bits == 16 || bits == 48)
                    value = line[2 * k] | (uint64_t{line[2 * k + 1]} << 8);
                else
                    value = line[k];
                image.at(x, y, c) = value;
            }
        }
    }
    return image;
}

std::vector<uint8_t> Pack(Image& image, uint32_t bits) {
    const uint64_t stride = RecordingImage::Stride(static_cast<uint32_t>(image.width), bits);
    // Starts all zero: one-bit output only ever sets bits, and the padding of each line is never
    // written.
    std::vector<uint8_t> out(stride * image.height, 0);
    for (uint64_t y = 0; y < image.height; ++y) {
        uint8_t* line = out.data() + y * stride;
        for (uint64_t x = 0; x < image.width; ++x) {
            for (uint64_t c = 0; c < image.channels; ++c) {
                const uint64_t k = x * image.channels + c;
                const uint64_t value = image.at(x, y, c);
                if (bits == 1) {
                    // Averages from 128 up become a set bit, the rest stay clear.
                    if (value >= 128)
                        line[x / 8] |= 0x80 >> (x % 8);
                } else if (bits == 16 || bits == 48) {
                    line[2 * k] = static_cast<uint8_t>(value);
                    line[2 * k + 1] = static_cast<uint8_t>(value >> 8);
                } else {
                    line[k] = static_cast<uint8_t>(value);
                }
            }
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> ReferenceScale(const std::vector<uint8_t>& src, uint32_t width,
                                    uint32_t height, uint32_t bitsPerPixel, uint32_t newWidth,
                                    uint32_t newHeight) {
    Image source = Unpack(src, width, height, bitsPerPixel);
    const Axis across = AxisWeights(width, newWidth);
    const Axis down = AxisWeights(height, newHeight);
    // One division serves both axes when the product of the divisors, times the
    // largest sample, stays below 2^32; otherwise the horizontal sums are divided
    // first, each by itself.
    const uint64_t limit = bitsPerPixel == 16 || bitsPerPixel == 48 ? 65536 : 16777216;
    const bool once = across.divisor * down.divisor <= limit;

    Image result{newWidth, newHeight, source.channels,
                 std::vector<uint64_t>(uint64_t{newWidth} * newHeight * source.channels)};
    for (uint64_t y = 0; y < newHeight; ++y) {
        for (uint64_t x = 0; x < newWidth; ++x) {
            for (uint64_t c = 0; c < source.channels; ++c) {
                uint64_t sum = 0;
                for (const Tap& line : down.taps[y]) {
                    uint64_t across_sum = 0;
                    for (const Tap& pixel : across.taps[x])
                        across_sum += pixel.weight * source.at(pixel.source, line.source, c);
                    // Truncates each line's sum before the vertical weighting, so the result can
                    // come out lower than with a single division. Moving this division would
                    // change the expected pixels.
                    if (!once)
                        across_sum /= across.divisor;
                    sum += line.weight * across_sum;
                }
                result.at(x, y, c) =
                    once ? sum / (across.divisor * down.divisor) : sum / down.divisor;
            }
        }
    }
    return Pack(result, bitsPerPixel);
}
