// What the randomised scaling tests share: a shape to scale, a portable random
// source, pixels drawn from it, and the comparison of Scale's result with the reference.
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

// Pixels of the shape's source: noise, all zeros, all ones, or one of two mixes of the
// extremes, so that sums near the top of each format's range are exercised as well as
// ordinary ones.
std::vector<uint8_t> DrawPixels(Draw& draw, const Shape& s);

// The image Scale hands to SetImage, through the factories as a driver calls it.
std::vector<uint8_t> ScaledByLibrary(const std::vector<uint8_t>& pixels, const Shape& s);

// Scale's result against the reference, naming the first byte that differs.
::testing::AssertionResult MatchesReference(const Shape& s, const std::vector<uint8_t>& pixels);

#endif
