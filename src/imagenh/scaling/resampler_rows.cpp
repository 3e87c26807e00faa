// The horizontal passes: one template over the sample type and the samples per
// pixel, and the four formats as its instances.
#include <cstddef>
#include <cstdint>

#include "scaling/resampler.h"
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

// Width shrinks: each destination pixel is the weighted sum over its area span.
// A last weight of 0 reads nothing beyond the span (the last span ends the line).
template <typename Sample, int Channels>
void ShrinkRow(const Resampler* r, uint32_t* values, const BYTE* source) {
    const RowReader<Sample, Channels> sample(source);
    const uint32_t fullWeight = static_cast<uint32_t>(r->DstWidth);
    for (size_t i = 0; i < static_cast<size_t>(r->DstWidth); ++i) {
        const int32_t* span = r->HorzTable + 4 * i;
        const size_t first = static_cast<size_t>(span[0]);
        const uint32_t firstWeight = static_cast<uint32_t>(span[1]);
        const size_t fullCount = static_cast<size_t>(span[2]);
        const uint32_t lastWeight = static_cast<uint32_t>(span[3]);
        for (int c = 0; c < Channels; ++c) {
            uint32_t sum = firstWeight * sample(first, c);
            uint32_t full = 0;
            for (size_t p = first + 1; p <= first + fullCount; ++p)
                full += sample(p, c);
            sum += fullWeight * full;
            if (lastWeight != 0)
                sum += lastWeight * sample(first + fullCount + 1, c);
            values[i * Channels + c] = sum;
        }
    }
}

// Width grows: group g interpolates between source pixels g - 1 and g; a weight of 0
// reads nothing, so group 0 never looks before the line.
template <typename Sample, int Channels>
void GrowRow(const Resampler* r, uint32_t* values, const BYTE* source) {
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

template <typename Sample, int Channels>
int32_t RowPass(const Resampler* r, uint32_t* values, const BYTE* source) {
    if (r->DstWidth < r->SrcWidth) {
        ShrinkRow<Sample, Channels>(r, values, source);
    } else if (r->DstWidth > r->SrcWidth) {
        GrowRow<Sample, Channels>(r, values, source);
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
