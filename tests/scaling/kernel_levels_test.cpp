// The vector kernels and the portable ones against the plain reference: every kernel
// level must give the reference's bytes for random shapes, the special-cased ratios and
// the extreme sample values. Also the exactness of the multiply-and-shift divisions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagenh.h"
#include "reference_scale.h"
#include "scale_cases.h"
#include "scaling/box_kernel.h"
#include "scaling/divisor.h"
#include "scaling/kernel_level.h"

namespace {

class KernelLevels : public ::testing::TestWithParam<KernelLevel> {
  protected:
    void SetUp() override {
        if (!SelectKernelLevel(GetParam()))
            GTEST_SKIP() << "the processor lacks this kernel level";
    }
    void TearDown() override { ResetKernelLevel(); }
};

TEST_P(KernelLevels, RandomShapesMatchTheReference) {
    Draw draw(4242);
    for (int i = 0; i < 1500; ++i) {
        // Mostly small images; every tenth one wide enough for many full vectors.
        const uint32_t most = i % 10 ? 48 : 300;
        const Shape s = {kDepths[draw.Below(5)], draw.Between(1, most), draw.Between(1, 24),
                         draw.Between(1, most), draw.Between(1, 24)};
        ASSERT_TRUE(MatchesReference(s, DrawPixels(draw, s))) << "case " << i;
    }
}

// Ratios with shortcuts of their own, and the edges of each axis mode.
TEST_P(KernelLevels, SpecialRatiosMatchTheReference) {
    struct Ratio {
        uint32_t width, height, newWidth, newHeight;
    };
    const Ratio ratios[] = {
        {200, 40, 100, 20}, {201, 41, 100, 20}, {90, 36, 30, 12},  {91, 35, 30, 12},
        {160, 48, 120, 36}, {120, 36, 160, 48}, {77, 31, 77, 31},  {1, 30, 1, 60},
        {1, 30, 1, 10},     {50, 1, 25, 1},     {50, 1, 100, 1},   {64, 1, 1, 1},
        {1, 1, 40, 3},      {333, 20, 111, 5},  {150, 30, 50, 10}, {96, 8, 24, 2},
        {250, 16, 251, 17}, {256, 20, 128, 10}, {35, 35, 7, 7},    {40, 2, 20, 1},
        {74, 6, 37, 3},     {130, 4, 65, 2},    {2, 2, 1, 1},      {66, 10, 33, 5},
    };
    Draw draw(99);
    for (const Ratio& r : ratios)
        for (uint32_t bits : kDepths)
            for (int content = 0; content < 4; ++content) {
                const Shape s = {bits, r.width, r.height, r.newWidth, r.newHeight};
                ASSERT_TRUE(MatchesReference(s, DrawPixels(draw, s)));
            }
}

std::string LevelName(const ::testing::TestParamInfo<KernelLevel>& info) {
    static const char* const names[] = {"Portable", "Sse2", "Avx2"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Scale, KernelLevels,
                         ::testing::Values(KernelLevel::Portable, KernelLevel::Sse2,
                                           KernelLevel::Avx2),
                         LevelName);

// Box averages with the two divisions apart need more than 2^24 source pixels to arise
// from Scale, so the kernels are checked against the formula directly.
TEST(BoxKernel, UnmergedAndMergedAveragesAtEveryLevel) {
    Draw draw(7);
    for (int channels : {1, 3})
        for (int across : {2, 3, 4})
            for (bool merged : {false, true}) {
                const int32_t dstWidth = 97, down = across;
                BoxPlan plan;
                ASSERT_TRUE(
                    MakeBoxPlan(channels, dstWidth * across, 2 * down, dstWidth, 2, merged, &plan));
                std::vector<std::vector<BYTE>> lines(down);
                std::vector<const BYTE*> rows;
                for (auto& line : lines) {
                    line.resize(static_cast<size_t>(dstWidth * across * channels));
                    for (BYTE& b : line)
                        b = draw.Below(3) ? static_cast<BYTE>(draw.Below(256)) : 255;
                    rows.push_back(line.data());
                }
                std::vector<BYTE> expected(plan.samples);
                for (size_t k = 0; k < plan.samples; ++k) {
                    const size_t first = (k / channels) * across * channels + k % channels;
                    uint32_t total = 0;
                    for (int y = 0; y < down; ++y) {
                        uint32_t sum = 0;
                        for (int x = 0; x < across; ++x)
                            sum += rows[y][first + static_cast<size_t>(x * channels)];
                        total += merged ? sum : sum / across;
                    }
                    expected[k] =
                        static_cast<BYTE>(merged ? total / (across * down) : total / down);
                }
                std::vector<BYTE> portable(plan.samples), vector(plan.samples);
                PortableBoxLine()(plan, rows.data(), portable.data());
                EXPECT_EQ(portable, expected) << channels << " channels, n " << across;
                if (BoxLineFunction avx2 = Avx2BoxLine(plan)) {
                    if (SelectKernelLevel(KernelLevel::Avx2)) {
                        avx2(plan, rows.data(), vector.data());
                        EXPECT_EQ(vector, expected) << channels << " channels, n " << across;
                    }
                    ResetKernelLevel();
                }
            }
}

// Every divisor a plan can hold, at the dividends where truncation changes.
TEST(ExactDivisor, QuotientsAreExactUpToTheLargestSum) {
    Draw draw(3);
    std::vector<uint32_t> divisors = {1,   2,    3,    5,    7,     9,     255,
                                      256, 3510, 5100, 7020, 65535, 65536, 65537};
    for (int i = 0; i < 300; ++i)
        divisors.push_back(draw.Between(1, 16777216));
    for (uint32_t largestSample : {255u, 65535u})
        for (uint32_t d : divisors) {
            const uint64_t largest = uint64_t{largestSample} * d;
            if (largest > UINT32_MAX)
                continue;
            ExactDivisor exact;
            if (!MakeExactDivisor(d, largest, &exact))
                continue; // the engine then divides plainly
            for (uint64_t q = 0; q <= largestSample; q += q < 300 ? 1 : draw.Between(1, 997)) {
                for (uint64_t n : {q * d, q * d + d - 1}) {
                    if (n > largest)
                        continue;
                    ASSERT_EQ(DivideExact(static_cast<uint32_t>(n), exact), n / d)
                        << n << " / " << d;
                }
            }
        }
}

// The box shrink's 16-bit form, for every divisor its plans can hold (n, m or n * m, 2
// to 257): exact at the dividends where truncation changes, and a power of two is a
// plain shift. Some divisors above 185 have no 16-bit multiplier; those sizes go through
// the engine.
TEST(SmallDivisor, QuotientsAreExactUpToTheLargestSum) {
    for (uint32_t d = 2; d <= 257; ++d) {
        const uint32_t largest = 255 * d;
        SmallDivisor small;
        if (!MakeSmallDivisor(d, largest, &small)) {
            EXPECT_GT(d, 185u);
            continue;
        }
        for (uint32_t q = 0; q <= 255; ++q) {
            for (uint32_t n : {q * d, q * d + d - 1}) {
                if (n > largest)
                    continue;
                ASSERT_EQ(DivideSmall(n, small), n / d) << n << " / " << d;
            }
        }
        if ((d & (d - 1)) == 0) {
            EXPECT_TRUE(IsPowerOfTwo(small)) << d;
            EXPECT_EQ(uint32_t{small.multiplier} * d, 65536u) << d;
        } else {
            EXPECT_FALSE(IsPowerOfTwo(small)) << d;
        }
    }
}

} // namespace
