// Scale against the plain reference over random sizes, depths and pixels (fixed seed):
// every byte handed to SetImage, padding included, must match.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "imagenh.h"
#include "reference_scale.h"
#include "scale_cases.h"

namespace {

TEST(ScaleDifferential, SmallRandomShapes) {
    Draw draw(20240601);
    for (int i = 0; i < 400; ++i) {
        const Shape s = {kDepths[draw.Below(5)], draw.Between(1, 40), draw.Between(1, 40),
                         draw.Between(1, 80), draw.Between(1, 80)};
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": " << s.bitsPerPixel << " bits " << s.width << "x"
                     << s.height << " to " << s.newWidth << "x" << s.newHeight);
        ASSERT_TRUE(MatchesReference(s, DrawPixels(draw, s)));
    }
}

// Strong shrinks, where 16-bit samples no longer merge the two divisions and 8-bit
// ones still do.
TEST(ScaleDifferential, StrongShrinks) {
    Draw draw(77);
    for (int i = 0; i < 60; ++i) {
        const Shape s = {kDepths[draw.Below(5)], draw.Between(100, 700), draw.Between(100, 400),
                         draw.Between(1, 9), draw.Between(1, 9)};
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": " << s.bitsPerPixel << " bits " << s.width << "x"
                     << s.height << " to " << s.newWidth << "x" << s.newHeight);
        ASSERT_TRUE(MatchesReference(s, DrawPixels(draw, s)));
    }
}

// Whole-number ratios on each axis, and unchanged sizes, which a faster path may
// treat on its own.
TEST(ScaleDifferential, WholeRatiosAndUnchangedSizes) {
    Draw draw(4096);
    const uint32_t ratios[] = {1, 1, 2, 3, 4, 5, 8};
    for (int i = 0; i < 120; ++i) {
        const uint32_t across = ratios[draw.Below(7)];
        const uint32_t down = draw.Below(2) ? across : ratios[draw.Below(7)];
        const uint32_t newWidth = draw.Between(1, 40);
        const uint32_t newHeight = draw.Between(1, 12);
        const Shape s = {kDepths[draw.Below(5)], newWidth * across, newHeight * down, newWidth,
                         newHeight};
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": " << s.bitsPerPixel << " bits " << s.width << "x"
                     << s.height << " to " << s.newWidth << "x" << s.newHeight);
        ASSERT_TRUE(MatchesReference(s, DrawPixels(draw, s)));
    }
}

// Scale keeps no state of its own: records scaled at the same time on several threads
// each get their own exact result.
TEST(ScaleDifferential, DistinctRecordsOnDistinctThreads) {
    struct Job {
        Shape shape;
        std::vector<uint8_t> pixels, expected, actual[8];
    } jobs[4];
    Draw draw(99);
    for (Job& job : jobs) {
        job.shape = {kDepths[draw.Below(5)], draw.Between(20, 90), draw.Between(20, 90),
                     draw.Between(5, 120), draw.Between(5, 120)};
        job.pixels = DrawPixels(draw, job.shape);
        const Shape& s = job.shape;
        job.expected =
            ReferenceScale(job.pixels, s.width, s.height, s.bitsPerPixel, s.newWidth, s.newHeight);
    }
    std::vector<std::thread> threads;
    for (Job& job : jobs) {
        threads.emplace_back([&job] {
            for (std::vector<uint8_t>& result : job.actual)
                result = ScaledByLibrary(job.pixels, job.shape);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const Job& job : jobs) {
        for (const std::vector<uint8_t>& result : job.actual)
            EXPECT_TRUE(result == job.expected);
    }
}

} // namespace
