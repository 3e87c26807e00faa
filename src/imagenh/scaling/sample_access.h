// Samples inside byte lines. The driver's lines need not be aligned for 16-bit
// access, so 16-bit samples are copied, in native byte order, rather than cast.
#ifndef IMAGENH_SCALING_SAMPLE_ACCESS_H
#define IMAGENH_SCALING_SAMPLE_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "win32.h"

template <typename Sample> uint32_t LoadSample(const BYTE* line, size_t index) {
    Sample sample;
    std::memcpy(&sample, line + index * sizeof(Sample), sizeof(Sample));
    return sample;
}

// Stores the low 8 or 16 bits of the value.
template <typename Sample> void StoreSample(BYTE* line, size_t index, uint32_t value) {
    const Sample sample = static_cast<Sample>(value);
    std::memcpy(line + index * sizeof(Sample), &sample, sizeof(Sample));
}

#endif
