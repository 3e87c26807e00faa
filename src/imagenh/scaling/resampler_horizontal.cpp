// The horizontal passes: one template over the pixel format, the four formats as its
// instances, and the choice of a plan's pass with its division.
#include <cstddef>
#include <cstdint>

#include "scaling/pixel_format.h"
#include "scaling/resampler.h"
#include "scaling/sample_access.h"

namespace {

template <typename Format> class PixelReader {
  public:
    explicit PixelReader(const BYTE* line) : line_(line) {}
    uint32_t operator()(size_t pixel, int channel) const {
        return LoadSample<typename Format::Sample>(line_, pixel * Format::kChannels + channel);
    }

  private:
    const BYTE* line_;
};

// One destination pixel of a shrinking width: the weighted sum over its area span.
// `lastInLine` is false for every span but the line's last, whose pixel after the full
// ones lies within the line and may be read even when its weight is 0; the last span
// has LastWeight 0 and ends the line, so its last term is never read.
template <typename Format, bool LastInLine>
void ShrinkPixel(const PixelReader<Format>& sample, const int32_t* span, uint32_t fullWeight,
                 const ExactDivisor* quotient, uint32_t* values) {
    const size_t first = static_cast<size_t>(span[0]);
    const uint32_t firstWeight = static_cast<uint32_t>(span[1]);
    const size_t fullCount = static_cast<size_t>(span[2]);
    const uint32_t lastWeight = static_cast<uint32_t>(span[3]);
    for (int c = 0; c < Format::kChannels; ++c) {
        typename Format::Sum full = 0;
        for (size_t p = first + 1; p <= first + fullCount; ++p)
            full += sample(p, c);
        typename Format::Sum sum = firstWeight * sample(first, c) + fullWeight * full;
        if (!LastInLine)
            sum += lastWeight * sample(first + fullCount + 1, c);
        values[c] = quotient ? DivideExact(sum, *quotient) : sum;
    }
}

// `quotient`, when given, divides each value as it is stored (ResamplerFilterRow's
// division in the same sweep).
template <typename Format>
void ShrinkWidth(const Resampler* r, uint32_t* values, const BYTE* source,
                 const ExactDivisor* quotient) {
    constexpr int channels = Format::kChannels;
    const PixelReader<Format> sample(source);
    const uint32_t fullWeight = static_cast<uint32_t>(r->DstWidth);
    const size_t dst = static_cast<size_t>(r->DstWidth);
    size_t i = 0;
    if (const ShrinkHorizontalKernel kernel = r->HorizontalVector.shrink)
        i = kernel(r->HorzTable, dst, static_cast<size_t>(r->SrcWidth), source, values, quotient);
    for (; i + 1 < dst; ++i)
        ShrinkPixel<Format, false>(sample, r->HorzTable + 4 * i, fullWeight, quotient,
                                   values + i * channels);
    ShrinkPixel<Format, true>(sample, r->HorzTable + 4 * (dst - 1), fullWeight, quotient,
                              values + (dst - 1) * channels);
}

// Width grows: group g interpolates between source pixels g - 1 and g; a weight of 0
// reads nothing, so group 0 never looks before the line.
template <typename Format>
void GrowWidthByGroups(const Resampler* r, uint32_t* values, const BYTE* source) {
    const PixelReader<Format> sample(source);
    const int32_t* word = r->HorzTable;
    uint32_t* out = values;
    for (size_t g = 0; g < static_cast<size_t>(r->SrcWidth); ++g) {
        for (int32_t pairs = *word++; pairs > 0; --pairs, word += 2) {
            const uint32_t leftWeight = static_cast<uint32_t>(word[0]);
            const uint32_t rightWeight = static_cast<uint32_t>(word[1]);
            for (int c = 0; c < Format::kChannels; ++c) {
                typename Format::Sum sum = 0;
                if (leftWeight != 0)
                    sum += leftWeight * sample(g - 1, c);
                if (rightWeight != 0)
                    sum += rightWeight * sample(g, c);
                *out++ = sum;
            }
        }
    }
}

// The same values through the per-pixel index that follows the table: one word per
// destination pixel, and the right pixel read only under a weight above 0.
// `shift` divides each value by 2^shift as it is stored (0 for the undivided pass).
template <typename Format>
void GrowWidth(const Resampler* r, uint32_t* values, const BYTE* source, uint32_t shift) {
    constexpr int channels = Format::kChannels;
    if (!HasPixelIndex(r)) {
        GrowWidthByGroups<Format>(r, values, source);
        for (size_t k = 0; shift != 0 && k < static_cast<size_t>(r->SamplesPerLine); ++k)
            values[k] >>= shift;
        return;
    }
    const PixelReader<Format> sample(source);
    const size_t dst = static_cast<size_t>(r->DstWidth);
    const size_t src = static_cast<size_t>(r->SrcWidth);
    const uint32_t* index = reinterpret_cast<const uint32_t*>(r->HorzTable + src + 2 * dst);
    size_t k = 0;
    if (const GrowHorizontalKernel kernel = r->HorizontalVector.grow)
        k = kernel(index, dst, src, source, values, shift);
    for (; k < dst; ++k) {
        const size_t q = index[k] >> 16;
        const uint32_t right = index[k] & 0xFFFF;
        for (int c = 0; c < channels; ++c) {
            typename Format::Sum sum = (INTERP_ONE - right) * sample(q, c);
            if (right != 0)
                sum += right * sample(q + 1, c);
            values[k * channels + c] = sum >> shift;
        }
    }
}

// With `quotient`, each value is divided by HorzFactor as it is stored: an exact
// multiply-and-shift when the width shrinks, a power of two when it grows.
template <typename Format>
void HorizontalPassOf(const Resampler* r, uint32_t* values, const BYTE* source,
                      const ExactDivisor* quotient = nullptr) {
    if (r->DstWidth < r->SrcWidth) {
        ShrinkWidth<Format>(r, values, source, quotient);
    } else if (r->DstWidth > r->SrcWidth) {
        GrowWidth<Format>(r, values, source, quotient ? quotient->shift : 0);
    } else {
        for (size_t k = 0; k < static_cast<size_t>(r->SamplesPerLine); ++k)
            values[k] = LoadSample<typename Format::Sample>(source, k);
    }
}

template <typename Format>
void Undivided(const Resampler* r, uint32_t* values, const BYTE* source) {
    HorizontalPassOf<Format>(r, values, source);
}

template <typename Format>
void DividedAsStored(const Resampler* r, uint32_t* values, const BYTE* source) {
    HorizontalPassOf<Format>(r, values, source, &r->HorzFactorByMultiply);
}

template <typename Format>
void DividedPlainly(const Resampler* r, uint32_t* values, const BYTE* source) {
    HorizontalPassOf<Format>(r, values, source);
    for (size_t k = 0; k < static_cast<size_t>(r->SamplesPerLine); ++k)
        values[k] = DivideTruncating(values[k], r->HorzFactor);
}

} // namespace

int32_t ResamplerFilterRow(const Resampler* r, uint32_t* values, const BYTE* source) {
    r->HorizontalStep(r, values, source);
    return 0;
}

// The division goes into the pass's own sweep where that is exact: a shrinking width
// whose HorzFactor has a multiply-and-shift, a growing one whose HorzFactor (65536) is
// a power of two. The vector kernels serve only the sizes they are written for.
void ChooseHorizontalStep(Resampler* r, KernelLevel level) {
    const ExactDivisor& exact = r->HorzFactorByMultiply;
    const bool shrinks = r->DstWidth < r->SrcWidth;
    const bool grows = r->DstWidth > r->SrcWidth;
    const bool inOneSweep = exact.multiplier != 0 && (shrinks || (grows && exact.multiplier == 1));
    VisitPixelFormat(r->PixelBits, [r, level, inOneSweep](auto format) {
        using Format = decltype(format);
        r->HorizontalStep = r->HorzFactor <= 1 ? Undivided<Format>
                            : inOneSweep       ? DividedAsStored<Format>
                                               : DividedPlainly<Format>;
        const HorizontalKernels vector = HorizontalKernelsFor<Format>(level);
        if (r->DstWidth < r->SrcWidth && r->SrcWidth < 2 * int64_t{r->DstWidth})
            r->HorizontalVector.shrink = vector.shrink;
        if (HasPixelIndex(r))
            r->HorizontalVector.grow = vector.grow;
    });
}
