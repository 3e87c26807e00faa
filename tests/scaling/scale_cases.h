// What the randomised scaling tests share: a shape to scale, a portable random
// source, and the comparison of Scale's result with the reference.
#ifndef IMAGENH_TEST_SCALE_CASES_H
#define IMAGENH_TEST_SCALE_CASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// Every depth Scale handles.
inline constexpr uint32_t kDepths[] = {1, 8, 16, 24, 48};

struct Shape {
    uint32_t bitsPerPixel, width, height, newWidth, newHeight;
};

// mt19937's raw output is the same on every standard library; distributions are not.
class Draw {
public:
    explicit Draw(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }

private:
    std::mt19937 engine_;
};

// The image Scale hands to SetImage, through the factories as a driver calls it.
std::vector<uint8_t> ScaledByLibrary(const std::vector<uint8_t>& pixels, const Shape& s);

// Scale's result against the reference, naming the first byte that differs.
::testing::AssertionResult MatchesReference(const Shape& s, const std::vector<uint8_t>& pixels);

#endif
