// --depth: 16 to 8 bits rounds to nearest, 8 to 16 is exact, and 1-bit pages stay.
#include <gtest/gtest.h>

#include <cstring>

#include "image/page_depth.h"
#include "tool_runner.h"

namespace {

// Builds one-line pages from literal samples, has ConvertDepth change them in place and compares
// the raw bytes, first 16 to 8 bits, then 8 to 16 and back, then a 1-bit page. GreyLine copies
// 16-bit samples with memcpy in the machine's own byte order, which is how the test reads them
// back.
Page GreyLine(uint32_t bitsPerPixel, const std::vector<uint16_t>& values) {
    Page page = BlankPage(uint32_t(values.size()), 1, bitsPerPixel);
    for (size_t x = 0; x < values.size(); ++x) {
        if (bitsPerPixel == 16)
            std::memcpy(page.Line(0) + 2 * x, &values[x], 2);
        else
            page.Line(0)[x] = uint8_t(values[x]);
    }
    return page;
}

TEST(PageDepth, SamplesAreRescaledBothWays) {
    std::string why;
    // 128.5 * 257 = 33024.5: 33024 rounds down to 128, 33025 up to 129.
    Page deep = GreyLine(16, {0, 128, 129, 33024, 33025, 65535});
    ASSERT_TRUE(ConvertDepth(deep, 8, why)) << why;
    EXPECT_EQ(deep.bitsPerPixel, 8u);
    const uint8_t expected[] = {0, 0, 1, 128, 129, 255};
    EXPECT_EQ(std::memcmp(deep.Line(0), expected, sizeof expected), 0);
    Page shallow = GreyLine(8, {0, 1, 128, 255});
    ASSERT_TRUE(ConvertDepth(shallow, 16, why)) << why;
    EXPECT_EQ(shallow.bitsPerPixel, 16u);
    uint16_t samples[4];
    std::memcpy(samples, shallow.Line(0), sizeof samples);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 257);
    EXPECT_EQ(samples[2], 128 * 257);
    EXPECT_EQ(samples[3], 65535);
    // And back to the same 8 bits.
    ASSERT_TRUE(ConvertDepth(shallow, 8, why)) << why;
    const uint8_t original[] = {0, 1, 128, 255};
    EXPECT_EQ(std::memcmp(shallow.Line(0), original, sizeof original), 0);
    // Filled by hand, because GreyLine spends at least a byte on a sample. ConvertDepth has to
    // report success here and still leave the depth and all four bytes alone.
    Page bilevel;
    bilevel.width = 8;
    bilevel.height = 1;
    bilevel.bitsPerPixel = 1;
    bilevel.pixels.assign(4, 0xa5);
    ASSERT_TRUE(ConvertDepth(bilevel, 8, why));
    EXPECT_EQ(bilevel.bitsPerPixel, 1u);
    EXPECT_EQ(bilevel.pixels, Bytes(4, 0xa5));
}

} // namespace
