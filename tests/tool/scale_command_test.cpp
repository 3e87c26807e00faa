// imagenh scale against the library itself: for every format and depth the tool's output
// holds exactly what Scale makes of the same pixels, so byte order, line padding and the
// meaning of a 1-bit pixel survive the trip through the files. Resolution follows.
#include <gtest/gtest.h>

#include "imagenh.h"
#include "recording_image.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// Gives the expected result for a tool run: Scale works on a recording image of the page's pixels,
// and what it recorded replaces the pixels in a copy of the page. Depth, resolution and profile
// stay those of the input, so the result serves for comparing pixels, not metadata.
Page ScaledByTheLibrary(const Page& page, uint32_t width, uint32_t height) {
    RecordingImage record(page.width, LONG(page.height), page.bitsPerPixel, page.pixels);
    CSImageEnhance* enhance = nullptr;
    CreateImgEnhObj(&enhance);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns a Page. The enhancer is deleted after a failure too.
    EXPECT_EQ(enhance->Scale(&record, width, height), 0);
    DeleteImgEnhObj(enhance);
    Page scaled = page;
    // The new width has to be in place before Stride() is asked, because the number of bytes
    // copied is the new row length times the new height.
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.assign(record.Data, record.Data + size_t(scaled.Stride()) * height);
    return scaled;
}

class ScaleCommandTest : public ToolTest {};

TEST_F(ScaleCommandTest, EveryFormatAndDepthGivesWhatScaleGives) {
    const struct {
        ImageFormat format;
        const char* extension;
    } formats[] = {
        {ImageFormat::Png, ".png"}, {ImageFormat::Tiff, ".tif"}, {ImageFormat::Pnm, ".pnm"}};
    for (const auto& format : formats) {
        for (uint32_t depth : {1u, 8u, 16u, 24u, 48u}) {
            SCOPED_TRACE(std::string(format.extension) + " " + std::to_string(depth));
            // A width of 37 leaves rows that do not end on a round boundary: 5 bytes with 3 unused
            // bits at depth 1, 111 bytes at depth 24, which is no multiple of four. Going to 20x41
            // shrinks the width and enlarges the height in the same run.
            Page page = RandomPage(37, 23, depth, depth * 7);
            std::string in = std::string("in") + format.extension;
            std::string out = std::string("out") + format.extension;
            WriteFile(Path(in), Encode(format.format, {page}));
            ToolResult result = Run({"scale", in, out, "--size", "20x41"});
            ASSERT_EQ(result.status, 0) << result.err;
            std::vector<Page> back = Decode(ReadFile(Path(out)));
            // Stops the test here, as back[0] below needs a page to exist.
            ASSERT_EQ(back.size(), 1u);
            EXPECT_TRUE(SamePixels(back[0], ScaledByTheLibrary(page, 20, 41)));
        }
    }
}

TEST_F(ScaleCommandTest, EveryPageOfAMultiPageTiffIsScaled) {
    // The pages differ in size and depth, so a size worked out once from the first page would
    // show. Half of 40x30 is 20x15, and half of 20x10 is 10x5.
    std::vector<Page> pages = {RandomPage(40, 30, 1, 1), RandomPage(40, 30, 48, 2),
                               RandomPage(20, 10, 8, 3)};
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, pages));
    ToolResult result = Run({"scale", "in.tif", "out.tif", "--percent", "50"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<Page> back = Decode(ReadFile(Path("out.tif")));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(SamePixels(back[0], ScaledByTheLibrary(pages[0], 20, 15)));
    EXPECT_TRUE(SamePixels(back[1], ScaledByTheLibrary(pages[1], 20, 15)));
    EXPECT_TRUE(SamePixels(back[2], ScaledByTheLibrary(pages[2], 10, 5)));
}

TEST_F(ScaleCommandTest, ResolutionFollowsTheScaling) {
    // Each case starts from 100x80 pixels at 600 dpi. With "25x" the width shrinks to a quarter
    // and the height follows, 80 to 20, at 150 dpi; "50x160" scales the axes apart, giving 300 by
    // 1200 dpi. With "600:72.5" the exact size is 12.08 by 9.67, rounded to 12x10, yet the file
    // must state the 72.5 asked for and not the 72 that 12 pixels would work out to.
    const struct {
        std::vector<std::string> options;
        uint32_t width, height;
        double xDpi, yDpi;
    } cases[] = {
        {{"--dpi", "600:300"}, 50, 40, 300, 300},
        {{"--percent", "200"}, 200, 160, 1200, 1200},
        {{"--size", "25x"}, 25, 20, 150, 150},
        {{"--size", "x160"}, 200, 160, 1200, 1200},
        {{"--size", "50x160"}, 50, 160, 300, 1200},
        {{"--dpi", "150"}, 25, 20, 150, 150},
        {{"--dpi", "600:72.5"}, 12, 10, 72.5, 72.5},
        {{"--dpi", "1200.5"}, 200, 160, 1200.5, 1200.5},
    };
    Page page = RandomPage(100, 80, 24, 1);
    page.xResolution = page.yResolution = 600;
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    for (const auto& scale : cases) {
        // Every case writes the same out.png, so from the second on the tool replaces an existing
        // file. The option's value, options[1], labels a failure.
        std::vector<std::string> arguments = {"scale", "in.tif", "out.png"};
        arguments.insert(arguments.end(), scale.options.begin(), scale.options.end());
        ToolResult result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        Page back = Decode(ReadFile(Path("out.png")))[0];
        EXPECT_EQ(back.width, scale.width) << scale.options[1];
        EXPECT_EQ(back.height, scale.height) << scale.options[1];
        EXPECT_DOUBLE_EQ(back.xResolution, scale.xDpi) << scale.options[1];
        EXPECT_DOUBLE_EQ(back.yResolution, scale.yDpi) << scale.options[1];
    }
}

TEST_F(ScaleCommandTest, DpiWritesTheTargetResolutionEvenWhenTheFileHadNone) {
    // The PGM gives no resolution, so the 300 before the colon is the source: 60 * 100 / 300 makes
    // 20 pixels, and the 100 after it goes into the TIFF.
    WriteFile(Path("in.pgm"), Encode(ImageFormat::Pgm, {RandomPage(60, 60, 8, 1)}));
    ASSERT_EQ(Run({"scale", "in.pgm", "out.tif", "--dpi", "300:100"}).status, 0);
    Page back = Decode(ReadFile(Path("out.tif")))[0];
    EXPECT_EQ(back.width, 20u);
    EXPECT_DOUBLE_EQ(back.xResolution, 100);
}

TEST_F(ScaleCommandTest, DpiToScalesEachAxisFromTheStoredResolution) {
    Page page = RandomPage(100, 80, 8, 1);
    // Unequal axes need unequal factors to reach 150 dpi: 600 to 150 is a quarter, 100 to 25
    // pixels, while 300 to 150 is a half, 80 to 40.
    page.xResolution = 600;
    page.yResolution = 300;
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
    ToolResult result = Run({"scale", "in.png", "out.tif", "--dpi", "150"});
    ASSERT_EQ(result.status, 0) << result.err;
    Page back = Decode(ReadFile(Path("out.tif")))[0];
    EXPECT_EQ(back.width, 25u);
    EXPECT_EQ(back.height, 40u);
    EXPECT_DOUBLE_EQ(back.xResolution, 150);
    EXPECT_DOUBLE_EQ(back.yResolution, 150);
}

TEST_F(ScaleCommandTest, FractionalResolutionsAreKeptInTiffAndPng) {
    Page page = RandomPage(10, 10, 24, 1);
    page.xResolution = 72.5;
    page.yResolution = 96.25;
    // TIFF holds a rational; PNG whole dots per metre, within 0.0127 dpi.
    for (ImageFormat format : {ImageFormat::Tiff, ImageFormat::Png}) {
        Page back = Decode(Encode(format, {page}))[0];
        // This asks more of PNG than the plain conversion gives: 72.5 dpi is 2854.33 dots per
        // metre, and the whole number 2854 converts back to about 72.49. For 96.25, at 3789.37
        // dots per metre, being within half a dot is enough.
        EXPECT_DOUBLE_EQ(back.xResolution, 72.5);
        EXPECT_NEAR(back.yResolution, 96.25, format == ImageFormat::Tiff ? 0 : 0.0127);
    }
}

TEST_F(ScaleCommandTest, DpiToWithoutAStoredResolutionFails) {
    WriteFile(Path("in.pgm"), Encode(ImageFormat::Pgm, {RandomPage(60, 60, 8, 1)}));
    ToolResult result = Run({"scale", "in.pgm", "out.tif", "--dpi", "300"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("in.pgm: the file gives no resolution in dots per inch; give "
                              "--dpi FROM:TO"),
              std::string::npos)
        << result.err;
    // The refusal has to come before an output file is left behind.
    EXPECT_FALSE(Exists(Path("out.tif")));
}

TEST_F(ScaleCommandTest, DpiFromThatDisagreesWithTheFileIsWarnedOf) {
    Page page = RandomPage(60, 60, 8, 1);
    page.xResolution = page.yResolution = 300;
    // Two pages with the same resolution, so that a warning given per page would appear twice.
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page, page}));
    const struct {
        const char* dpi;
        bool warned;
    } cases[] = {{"600:300", true}, {"300:150", false}};
    for (const auto& dpi : cases) {
        // Both cases halve the 60 pixels to 30. --quiet does not silence the warning, and because
        // the whole error text is compared, nothing else may be printed beside it.
        ToolResult result = Run({"scale", "--quiet", "in.tif", "out.tif", "--dpi", dpi.dpi});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string warning = "imagenh: in.tif: warning: --dpi gives 600 dpi but the file says "
                              "300 dpi; scaled from 600\n";
        EXPECT_EQ(result.err, dpi.warned ? warning : "") << dpi.dpi; // once for both pages
        EXPECT_EQ(Decode(ReadFile(Path("out.tif")))[0].width, 30u);
    }
}

TEST_F(ScaleCommandTest, TheEmbeddedProfileOfTheInputIsKept) {
    Page page = RandomPage(10, 10, 24, 1);
    page.iccProfile = RgbProfile();
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
    ASSERT_EQ(Run({"scale", "in.png", "out.tif", "--percent", "50"}).status, 0);
    // Compared byte for byte, across a change of container from PNG to TIFF and a change of size.
    EXPECT_EQ(Decode(ReadFile(Path("out.tif")))[0].iccProfile, page.iccProfile);
}

} // namespace
