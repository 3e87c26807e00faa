// The evaluation's quick form of LittleCMS's division by the largest XYZ gives the float
// the division gives: over the values its Lab conversion makes, and where the product
// alone would narrow to the other float.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "color/lab_to_xyz.h"

namespace {

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

float Divided(double scaled) {
    return static_cast<float>(scaled / platform::kMostXyz);
}

TEST(LabToXyz, TheProductNarrowsAsTheDivisionDoes) {
    std::mt19937_64 random(20261226);
    // The inverse Lab function times a white's component: from about -0.04 to 2.
    std::uniform_real_distribution<double> spread(-0.05, 2.0);
    unsigned differing = 0;
    for (int i = 0; i < 4000000; ++i) {
        double scaled = spread(random);
        differing += SameBits(platform::XyzEncoded(scaled), Divided(scaled)) ? 0 : 1;
    }
    for (double zero : {0.0, -0.0})
        differing += SameBits(platform::XyzEncoded(zero), Divided(zero)) ? 0 : 1;
    EXPECT_EQ(differing, 0u);
}

// Values whose product with the reciprocal lies exactly halfway between two floats,
// narrowed to the even one, while the division's double lies a step above it and
// narrows up; found by searching beside such halfway points.
TEST(LabToXyz, WhereTheProductAloneNarrowsTheOtherWayTheDivisionIsMade) {
    const double cases[] = {0x1.fffed9ff26001p+0, 0x1.ffff59fea6001p-1, 0x1.ffff11feee001p-6,
                            0x1.fffe11ffee001p-2, 0x1.fffeb9ff46001p+0, 0x1.ffff49feb6001p-2};
    for (double scaled : cases) {
        auto productAlone = static_cast<float>(scaled * (1.0 / platform::kMostXyz));
        ASSERT_FALSE(SameBits(productAlone, Divided(scaled))) << scaled;
        EXPECT_TRUE(SameBits(platform::XyzEncoded(scaled), Divided(scaled))) << scaled;
        EXPECT_TRUE(SameBits(platform::XyzEncoded(-scaled), Divided(-scaled))) << -scaled;
    }
}

} // namespace
