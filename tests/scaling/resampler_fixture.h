// Owns a Resampler for one test and drives it the way Scale does.
#ifndef IMAGENH_TEST_RESAMPLER_FIXTURE_H
#define IMAGENH_TEST_RESAMPLER_FIXTURE_H

#include <cstdint>
#include <vector>

#include "scaling/resampler.h"

struct Plan {
    Plan(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth, int32_t srcHeight,
         int32_t pixelBits)
        : result(ResamplerCreate(&r, dstWidth, dstHeight, srcWidth, srcHeight, pixelBits)) {}
    ~Plan() { ResamplerDestroy(&r); }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    Resampler* r = nullptr;
    int32_t result;
};

using Line = std::vector<uint8_t>;

// Samples of a line in native byte order: 8-bit formats one byte each, 16-bit two.
Line Samples(int32_t pixelBits, const std::vector<uint32_t>& values);
std::vector<uint32_t> ValuesOf(int32_t pixelBits, const Line& line);

struct EngineRun {
    std::vector<Line> lines;            // destination lines, in order
    std::vector<int32_t> readyAfterPut; // the ready count after each put
    std::vector<int32_t> readyAfterGet; // the ready count after each get
};

// Puts every source line and takes every ready line into a buffer of exactly the
// destination line's size, so that a sanitizer sees any write beyond it.
EngineRun RunEngine(Resampler* r, const std::vector<Line>& source);

#endif
