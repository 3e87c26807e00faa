// The horizontal passes: one template over the sample type and the samples per
// pixel, and the four formats as its instances.
#include <cstddef>
#include <cstdint>

#include "scaling/resampler.h"
#include "scaling/row_kernels.h"
#include "scaling/sample_access.h"

namespace {

template <typename Sample, int Channels> class RowReader {
  public:
    explicit RowReader(const BYTE* line) : line_(line) {}
    uint32_t operator()(size_t pixel, int channel) const {
        return LoadSample<Sample>(line_, pixel * Channels + channel);
    }

  private:
    const BYTE* line_;
};

// One destination pixel of a shrinking width: the weighted sum over its area span.
// `lastInLine` is false for every span but the line's last, whose pixel after the full
// ones lies within the line and may be read even when its weight is 0; the last span
// has LastWeight 0 and ends the line, so its last term is never read.
template <typename Sample, int Channels, bool LastInLine>
void ShrinkPixel(const RowReader<Sample, Channels>& sample, const int32_t* span,
                 uint32_t fullWeight, const ExactDivisor* quotient, uint32_t* values) {
    const size_t first = static_cast<size_t>(span[0]);
    const uint32_t firstWeight = static_cast<uint32_t>(span[1]);
    const size_t fullCount = static_cast<size_t>(span[2]);
    const uint32_t lastWeight = static_cast<uint32_t>(span[3]);
    for (int c = 0; c < Channels; ++c) {
        uint32_t full = 0;
        for (size_t p = first + 1; p <= first + fullCount; ++p)
            full += sample(p, c);
        uint32_t sum = firstWeight * sample(first, c) + fullWeight * full;
        if (!LastInLine)
            sum += lastWeight * sample(first + fullCount + 1, c);
        values[c] = quotient ? DivideExact(sum, *quotient) : sum;
    }
}

// `quotient`, when given, divides each value as it is stored (ResamplerFilterRow's
// division in the same sweep).
template <typename Sample, int Channels>
void ShrinkRow(const Resampler* r, uint32_t* values, const BYTE* source, const ExactDivisor* quotient) {
    const RowReader<Sample, Channels> sample(source);
    const uint32_t fullWeight = static_cast<uint32_t>(r->DstWidth);
    const size_t dst = static_cast<size_t>(r->DstWidth);
    size_t i = 0;
    const ShrinkRowKernel kernel = ActiveRowKernels().shrink[sizeof(Sample) - 1][Channels == 3];
    if (kernel && r->SrcWidth < 2 * r->DstWidth)
        i = kernel(r->HorzTable, dst, static_cast<size_t>(r->SrcWidth), source, values, quotient);
    for (; i + 1 < dst; ++i)
        ShrinkPixel<Sample, Channels, false>(sample, r->HorzTable + 4 * i, fullWeight, quotient,
                                             values + i * Channels);
    ShrinkPixel<Sample, Channels, true>(sample, r->HorzTable + 4 * (dst - 1), fullWeight, quotient,
                                        values + (dst - 1) * Channels);
}

// Width grows: group g interpolates between source pixels g - 1 and g; a weight of 0
// reads nothing, so group 0 never looks before the line.
template <typename Sample, int Channels>
void GrowRowByGroups(const Resampler* r, uint32_t* values, const BYTE* source) {
    const RowReader<Sample, Channels> sample(source);
    const int32_t* word = r->HorzTable;
    uint32_t* out = values;
    for (size_t g = 0; g < static_cast<size_t>(r->SrcWidth); ++g) {
        for (int32_t pairs = *word++; pairs > 0; --pairs, word += 2) {
            const uint32_t leftWeight = static_cast<uint32_t>(word[0]);
            const uint32_t rightWeight = static_cast<uint32_t>(word[1]);
            for (int c = 0; c < Channels; ++c) {
                uint32_t sum = 0;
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
template <typename Sample, int Channels>
void GrowRow(const Resampler* r, uint32_t* values, const BYTE* source, uint32_t shift) {
    if (!HasPixelIndex(r)) {
        GrowRowByGroups<Sample, Channels>(r, values, source);
        for (size_t k = 0; shift != 0 && k < static_cast<size_t>(r->SamplesPerLine); ++k)
            values[k] >>= shift;
        return;
    }
    const RowReader<Sample, Channels> sample(source);
    const size_t dst = static_cast<size_t>(r->DstWidth);
    const size_t src = static_cast<size_t>(r->SrcWidth);
    const uint32_t* index = reinterpret_cast<const uint32_t*>(r->HorzTable + src + 2 * dst);
    size_t k = 0;
    if (const GrowRowKernel kernel = ActiveRowKernels().grow[sizeof(Sample) - 1][Channels == 3])
        k = kernel(index, dst, src, source, values, shift);
    for (; k < dst; ++k) {
        const size_t q = index[k] >> 16;
        const uint32_t right = index[k] & 0xFFFF;
        for (int c = 0; c < Channels; ++c) {
            uint32_t sum = (INTERP_ONE - right) * sample(q, c);
            if (right != 0)
                sum += right * sample(q + 1, c);
            values[k * Channels + c] = sum >> shift;
        }
    }
}

// With `quotient`, each value is divided by HorzFactor as it is stored: an exact
// multiply-and-shift when the width shrinks, a power of two when it grows.
template <typename Sample, int Channels>
int32_t RowPass(const Resampler* r, uint32_t* values, const BYTE* source,
                const ExactDivisor* quotient = nullptr) {
    if (r->DstWidth < r->SrcWidth) {
        ShrinkRow<Sample, Channels>(r, values, source, quotient);
    } else if (r->DstWidth > r->SrcWidth) {
        GrowRow<Sample, Channels>(r, values, source, quotient ? quotient->shift : 0);
    } else {
        for (size_t k = 0; k < static_cast<size_t>(r->SamplesPerLine); ++k)
            values[k] = LoadSample<Sample>(source, k);
    }
    return 0;
}

} // namespace

int32_t ResamplerRowGray8(const Resampler* r, uint32_t* values, const BYTE* source) {
    return RowPass<uint8_t, 1>(r, values, source);
}

int32_t ResamplerRowGray16(const Resampler* r, uint32_t* values, const BYTE* source) {
    return RowPass<uint16_t, 1>(r, values, source);
}

int32_t ResamplerRowRgb24(const Resampler* r, uint32_t* values, const BYTE* source) {
    return RowPass<uint8_t, 3>(r, values, source);
}

int32_t ResamplerRowRgb48(const Resampler* r, uint32_t* values, const BYTE* source) {
    return RowPass<uint16_t, 3>(r, values, source);
}

bool ResamplerFilterRowInOneSweep(const Resampler* r, uint32_t* values, const BYTE* source) {
    const ExactDivisor& quotient = r->HorzQuotient;
    const bool shrinks = r->DstWidth < r->SrcWidth;
    const bool grows = r->DstWidth > r->SrcWidth;
    if (r->HorzFactor <= 1 || quotient.multiplier == 0 || !(shrinks || (grows && quotient.multiplier == 1)))
        return false;
    switch (r->PixelBits) {
    case 8:
        RowPass<uint8_t, 1>(r, values, source, &quotient);
        break;
    case 16:
        RowPass<uint16_t, 1>(r, values, source, &quotient);
        break;
    case 24:
        RowPass<uint8_t, 3>(r, values, source, &quotient);
        break;
    default:
        RowPass<uint16_t, 3>(r, values, source, &quotient);
        break;
    }
    return true;
}
