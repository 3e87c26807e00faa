// The evaluation's quick form of LittleCMS's sample-to-float division gives the float
// the division gives, for every 16-bit sample.
#include <gtest/gtest.h>

#include <cstring>

#include "color/sample_float.h"

namespace {

TEST(SampleFloat, IsTheDivisionsFloatForEverySample) {
    unsigned differing = 0, first = 0;
    for (unsigned sample = 0; sample <= 0xFFFF; ++sample) {
        float quick = platform::SampleFloat(static_cast<WORD>(sample));
        float divided = float(sample) / 65535.0F;
        if (std::memcmp(&quick, &divided, sizeof quick) != 0 && differing++ == 0)
            first = sample;
    }
    EXPECT_EQ(differing, 0u) << "first at sample " << first;
}

} // namespace
