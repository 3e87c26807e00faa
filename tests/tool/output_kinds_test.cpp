// What the image commands write when asked: a TIFF compression, a Deflate level, and a
// kind of page (--mode color|gray|lineart, --threshold).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Runs the scale command with options that choose how and as what kind of page the output is
// stored, then checks the file it wrote. Each test is a table or loop of cases that writes inputs,
// appends the case's options to a common command line and compares the result. Compression schemes
// are read with libtiff, pixels with Decode. Refused combinations must give status 2 and leave no
// output behind. The conversion cases use one-row pages small enough to work out by hand.
uint16_t CompressionInFile(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // Stays 0 if the file cannot be opened. None of the expected schemes is 0, so that fails the
    // comparison.
    uint16_t compression = 0;
    if (tiff) {
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tiff);
    }
    return compression;
}

// The bytes are one row as a page stores it, and there must be no more of them than the row holds.
// In 1-bit pages the first pixel is the highest bit and 1 is white: 0x80 at width 2 is white, then
// black.
Page PageOf(uint32_t width, uint32_t bitsPerPixel, const std::vector<uint8_t>& bytes) {
    Page page = BlankPage(width, 1, bitsPerPixel);
    std::memcpy(page.Line(0), bytes.data(), bytes.size());
    return page;
}

// Copies the values as they lie in memory, so 16-bit samples have the machine's own byte order.
std::vector<uint8_t> Samples16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

class OutputKindsTest : public ToolTest {};

TEST_F(OutputKindsTest, EachTiffCompressionIsWrittenAndReadsBack) {
    const struct {
        const char* option; // nullptr for the default
        TiffCompression compression;
        uint16_t scheme;
        uint32_t bitsPerPixel;
        int tolerance; // the most a sample may change
    } cases[] = {
        {nullptr, TiffCompression::Default, COMPRESSION_ADOBE_DEFLATE, 24, 0},
        {nullptr, TiffCompression::Default, COMPRESSION_CCITTFAX4, 1, 0},
        {"none", TiffCompression::None, COMPRESSION_NONE, 48, 0},
        {"lzw", TiffCompression::Lzw, COMPRESSION_LZW, 16, 0},
        {"lzw", TiffCompression::Lzw, COMPRESSION_LZW, 1, 0},
        {"deflate", TiffCompression::Deflate, COMPRESSION_ADOBE_DEFLATE, 8, 0},
        {"packbits", TiffCompression::PackBits, COMPRESSION_PACKBITS, 24, 0},
        {"zstd", TiffCompression::Zstd, COMPRESSION_ZSTD, 48, 0},
        {"g4", TiffCompression::Group4, COMPRESSION_CCITTFAX4, 1, 0},
        {"jpeg:95", TiffCompression::Jpeg, COMPRESSION_JPEG, 8, 24},
        {"jpeg", TiffCompression::Jpeg, COMPRESSION_JPEG, 24, 64},
    };
    for (const auto& kind : cases) {
        std::string name = std::string(kind.option ? kind.option : "default") + " " +
                           std::to_string(kind.bitsPerPixel);
        SCOPED_TRACE(name);
        // Codecs such as zstd and JPEG are optional when libtiff is built, so a case whose codec
        // is absent is passed over.
        if (!CompressionAvailable(kind.compression))
            continue;
        // Smooth pixels, so that JPEG keeps them close.
        Page page = RandomPage(40, 20, kind.bitsPerPixel, 1);
        // At 24 bits i / 3 is the column, so the three samples of a pixel are equal and JPEG has
        // no colour differences to lose. Over 40 columns and 20 rows the values run from 100 to
        // 100 + 19 + 39 = 158 and do not wrap around.
        if (kind.tolerance)
            for (uint32_t y = 0; y < page.height; ++y)
                for (uint32_t i = 0; i < page.Stride(); ++i)
                    page.Line(y)[i] = uint8_t(100 + y + i / 3);
        WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
        std::vector<std::string> arguments = {"scale", "in.tif", "out.tif", "--percent", "100"};
        if (kind.option) {
            arguments.push_back("--compression");
            arguments.push_back(kind.option);
        }
        ToolResult result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(CompressionInFile(Path("out.tif")), kind.scheme);
        Page back = Decode(ReadFile(Path("out.tif")))[0];
        // The loop below walks both pages with the input's row length, so a different depth must
        // stop the test first.
        ASSERT_EQ(back.bitsPerPixel, page.bitsPerPixel);
        if (kind.tolerance == 0) {
            EXPECT_TRUE(SamePixels(back, page));
            continue;
        }
        int most = 0;
        // Counts just the bytes that hold pixels, 40 * 24 / 8 = 120 in a colour row, and leaves
        // out padding that may follow them.
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t i = 0; i < page.width * page.bitsPerPixel / 8; ++i)
                most = std::max(most, std::abs(int(back.Line(y)[i]) - int(page.Line(y)[i])));
        EXPECT_LE(most, kind.tolerance);
    }
}

TEST_F(OutputKindsTest, PngCompressionLevelTradesSizeForTime) {
    Page page = RandomPage(64, 64, 8, 2);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            page.Line(y)[x] = uint8_t(x / 4); // compressible
    WriteFile(Path("in.pgm"), Encode(ImageFormat::Pgm, {page}));
    std::string sizes[2];
    for (int i = 0; i < 2; ++i) {
        const char* level = i == 0 ? "0" : "9";
        ToolResult result =
            Run({"scale", "in.pgm", "out.png", "--percent", "100", "--compression-level", level});
        ASSERT_EQ(result.status, 0) << result.err;
        sizes[i] = ReadFile(Path("out.png"));
        EXPECT_TRUE(SamePixels(Decode(sizes[i])[0], page)) << level;
    }
    // Level 0 stores the data uncompressed. The rows are identical and made of runs of four equal
    // pixels, so level 9 has to get below half of that size easily.
    EXPECT_GT(sizes[0].size(), 2 * sizes[1].size());
}

TEST_F(OutputKindsTest, CombinationsThatCannotWorkAreUsageErrors) {
    WriteFile(Path("grey.pgm"), Encode(ImageFormat::Pgm, {RandomPage(8, 8, 8, 1)}));
    WriteFile(Path("deep.pgm"), Encode(ImageFormat::Pgm, {RandomPage(8, 8, 16, 1)}));
    WriteFile(Path("bw.pbm"), Encode(ImageFormat::Pbm, {RandomPage(8, 8, 1, 1)}));
    // The messages are fragments looked for anywhere in the error text. Those that begin with a
    // file name depend on the depth of that input; with --mode given, the depth of the output
    // follows from the options, and the message names no file.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"grey.pgm", "out.tif", "--compression", "g4"},
         "grey.pgm: --compression g4 holds only 1-bit black and white pages, not an 8-bit grey"},
        {{"deep.pgm", "out.tif", "--compression", "jpeg"},
         "deep.pgm: --compression jpeg holds only 8-bit samples, not a 16-bit grey page"},
        {{"bw.pbm", "out.tif", "--compression", "jpeg:50"},
         "bw.pbm: --compression jpeg holds only 8-bit samples, not a 1-bit"},
        {{"grey.pgm", "out.tif", "--compression", "g4", "--mode", "gray"},
         "--compression g4 holds only 1-bit pages; it goes with --mode lineart"},
        {{"grey.pgm", "out.tif", "--compression", "jpeg", "--mode", "lineart"},
         "--compression jpeg cannot hold 1-bit pages"},
        {{"grey.pgm", "out.png", "--compression", "lzw"},
         "--compression is for TIFF and JPEG output"},
        {{"grey.pgm", "out.pgm", "--compression-level", "5"},
         "--compression-level is for PNG and TIFF output"},
        {{"grey.pgm", "out.tif", "--compression", "lzw", "--compression-level", "5"},
         "--compression-level goes with Deflate or zstd"},
        {{"grey.pgm", "out.png", "--compression-level", "10"}, "--compression-level wants"},
        {{"grey.pgm", "out.tif", "--compression", "jpeg:0"}, "--compression wants"},
        {{"grey.pgm", "out.tif", "--compression", "lzw:5"}, "--compression wants"},
        {{"grey.pgm", "out.tif", "--compression", "gzip"}, "--compression wants"},
        {{"grey.pgm", "out.png", "--mode", "sepia"}, "--mode wants color, gray or lineart"},
        {{"grey.pgm", "out.png", "--threshold", "100"}, "--threshold goes with --mode lineart"},
        {{"grey.pgm", "out.png", "--mode", "lineart", "--threshold", "0"},
         "--threshold wants a grey level from 1 to 255"},
    };
    for (const auto& usage : cases) {
        std::vector<std::string> arguments = {"scale", "--percent", "100"};
        arguments.insert(arguments.end(), usage.arguments.begin(), usage.arguments.end());
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 2) << usage.message;
        EXPECT_NE(result.err.find(usage.message), std::string::npos) << result.err;
        // The list holds the three inputs alone, so neither an output nor a temporary file was
        // left.
        EXPECT_EQ(Files(), (std::vector<std::string>{"bw.pbm", "deep.pgm", "grey.pgm"}));
    }
}

TEST_F(OutputKindsTest, ModesConvertByLumaAndThreshold) {
    // By the luma formula, pure red gives (299 * 255 + 500) / 1000 = 76, green 150 and blue 29,
    // while 10, 20, 30 gives 18650 / 1000 = 18. The division cuts off; the 500 does the rounding.
    // At 16 bits full red gives 19595465 / 1000 = 19595.
    const struct {
        const char* name;
        Page page;
        std::vector<std::string> options;
        // A grey at or above the threshold becomes white. With the default of 128, the greys 127,
        // 128, 0, 255 give the bits 0101, which fill the high half of the byte as 0x50. For 16-bit
        // samples the threshold is scaled by 257: 128 * 257 = 32896 is white and 32895 black,
        // hence 0x40. Colour goes through luma first, so red at 76 turns black and green at 150
        // white.
        Page expected;
    } cases[] = {
        // (299 R + 587 G + 114 B + 500) / 1000
        {"8-bit luma",
         PageOf(4, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}),
         {"--mode", "gray"},
         PageOf(4, 8, {76, 150, 29, 18})},
        {"16-bit luma",
         PageOf(1, 48, Samples16({65535, 0, 0})),
         {"--mode", "gray"},
         PageOf(1, 16, Samples16({19595}))},
        {"1-bit to grey", PageOf(2, 1, {0x80}), {"--mode", "gray"}, PageOf(2, 8, {255, 0})},
        {"default threshold",
         PageOf(4, 8, {127, 128, 0, 255}),
         {"--mode", "lineart"},
         PageOf(4, 1, {0x50})},
        {"threshold 200",
         PageOf(4, 8, {199, 200, 0, 255}),
         {"--mode", "lineart", "--threshold", "200"},
         PageOf(4, 1, {0x50})},
        {"16-bit threshold",
         PageOf(2, 16, Samples16({32895, 32896})),
         {"--mode", "lineart"},
         PageOf(2, 1, {0x40})},
        {"RGB to line art",
         PageOf(2, 24, {255, 0, 0, 0, 255, 0}),
         {"--mode", "lineart"},
         PageOf(2, 1, {0x40})},
        {"grey to colour",
         PageOf(2, 8, {7, 200}),
         {"--mode", "color"},
         PageOf(2, 24, {7, 7, 7, 200, 200, 200})},
        {"1-bit to colour",
         PageOf(2, 1, {0x40}),
         {"--mode", "color"},
         PageOf(2, 24, {0, 0, 0, 255, 255, 255})},
        {"colour stays", PageOf(1, 24, {1, 2, 3}), {"--mode", "color"}, PageOf(1, 24, {1, 2, 3})},
    };
    for (const auto& mode : cases) {
        SCOPED_TRACE(mode.name);
        // PNM covers bitmaps, greys and colours, so the same two file names serve whatever kind
        // goes in or comes out.
        WriteFile(Path("in.pnm"), Encode(ImageFormat::Pnm, {mode.page}));
        std::vector<std::string> arguments = {"scale", "in.pnm", "out.pnm", "--percent", "100"};
        arguments.insert(arguments.end(), mode.options.begin(), mode.options.end());
        ToolResult result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        Page back = Decode(ReadFile(Path("out.pnm")))[0];
        EXPECT_EQ(back.bitsPerPixel, mode.expected.bitsPerPixel);
        EXPECT_TRUE(SamePixels(back, mode.expected));
    }
}

} // namespace
