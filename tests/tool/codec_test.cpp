// The tool's image files: every format and depth comes back as it went out, and the
// byte-level conventions (16-bit byte order, PBM's black bit, padding) hold.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Encodes random and hand-made pages, decodes the bytes again and compares pixels, resolution and
// profile, in memory apart from one PNG that libpng writes to a temporary file. Where a format's
// byte conventions matter, the input is spelled out literally, so that encoder and decoder cannot
// agree on the same mistake. Refusals are matched against part of their message, so a bad input
// must fail for the expected cause.
struct FormatCase {
    ImageFormat format;
    const char* name;
    bool keepsResolution;
};

const FormatCase kFormats[] = {{ImageFormat::Png, "png", true},
                               {ImageFormat::Tiff, "tiff", true},
                               {ImageFormat::Pnm, "pnm", false}};
// Bits per pixel: 1 is bilevel, 8 and 16 are grey, 24 and 48 are RGB.
const uint32_t kDepths[] = {1, 8, 16, 24, 48};

TEST(ImageCodecs, EveryFormatAndDepthRoundTrips) {
    for (const FormatCase& format : kFormats) {
        for (uint32_t depth : kDepths) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(depth));
            // At depth 1, thirteen pixels end five bits into the second byte, so rows with unused
            // bits are covered too.
            Page page = RandomPage(13, 7, depth, depth);
            // The two resolutions differ so that swapped axes would show.
            page.xResolution = 300;
            page.yResolution = 150;
            // The profile has to suit the page's colour: grey for 8 and 16 bits, RGB for 24 and
            // 48.
            page.iccProfile = depth == 1 ? Bytes() : depth < 24 ? GreyProfile() : RgbProfile();
            std::vector<Page> back = Decode(Encode(format.format, {page}));
            ASSERT_EQ(back.size(), 1u);
            EXPECT_TRUE(SamePixels(page, back[0]));
            if (format.keepsResolution) {
                EXPECT_NEAR(back[0].xResolution, 300, 0.01);
                EXPECT_NEAR(back[0].yResolution, 150, 0.01);
                EXPECT_EQ(back[0].iccProfile, page.iccProfile);
            }
        }
    }
}

TEST(ImageCodecs, MultiPageFilesKeepEveryPage) {
    // Size and depth change from page to page, so a layout carried over from the page before would
    // be caught.
    std::vector<Page> pages = {RandomPage(9, 5, 1, 1), RandomPage(31, 3, 48, 2),
                               RandomPage(4, 4, 8, 3)};
    for (ImageFormat format : {ImageFormat::Tiff, ImageFormat::Pnm}) {
        std::vector<Page> back = Decode(Encode(format, pages));
        ASSERT_EQ(back.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(SamePixels(pages[i], back[i])) << "page " << i;
    }
    Bytes out;
    std::string why;
    EXPECT_FALSE(EncodeImage(ImageFormat::Png, pages, out, why));
    EXPECT_NE(why.find("PNG holds one page"), std::string::npos) << why;
}

TEST(ImageCodecs, SixteenBitSamplesAreBigEndianInFilesAndHostOrderInPages) {
    std::vector<Page> pages = Decode(std::string("P5\n2 1\n65535\n\x01\x02\x03\x04", 17));
    ASSERT_EQ(pages.size(), 1u);
    uint16_t samples[2];
    // Copying into uint16_t reads the samples in the host's order, so the file's bytes 01 02 must
    // give 0x0102 on a little-endian machine as well.
    std::memcpy(samples, pages[0].Line(0), 4);
    EXPECT_EQ(samples[0], 0x0102);
    EXPECT_EQ(samples[1], 0x0304);
    // The same page through PNG and TIFF gives the same samples.
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Tiff})
        EXPECT_TRUE(SamePixels(Decode(Encode(format, pages))[0], pages[0]));
}

TEST(ImageCodecs, BilevelOneIsWhiteInPagesWhateverTheFileSays) {
    // PBM: 1 is black. Pixels black, white, black.
    std::vector<Page> raw = Decode(std::string("P4\n3 1\n\xa0", 8));
    std::vector<Page> plain = Decode("P1\n3 1\n1 0 1\n");
    ASSERT_EQ(raw.size(), 1u);
    // The file's 0xa0 starts with bits 101: black, white, black. With 1 as white that becomes 010,
    // or 0x40. Inverting the whole byte would give 0x5f, with ones in the padding.
    EXPECT_EQ(raw[0].Line(0)[0], 0x40);
    EXPECT_EQ(plain[0].Line(0)[0], 0x40);
    EXPECT_EQ(raw[0].Stride(), 4u);
}

TEST(ImageCodecs, OddMaximumValuesAreRescaledToTheFullRange) {
    std::vector<Page> pages = Decode("P2\n3 1\n4095\n0 4095 2048\n");
    ASSERT_EQ(pages[0].bitsPerPixel, 16u);
    uint16_t samples[3];
    std::memcpy(samples, pages[0].Line(0), 6);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 65535);
    // 2048 * 65535 / 4095 is about 32775.502, so the result is rounded; cutting off the fraction
    // would give 32775.
    EXPECT_EQ(samples[2], 32776);
}

// A PNG of 2-bit grey, written with libpng itself: read as 8-bit grey, each level spread
// over the full range.
TEST(ImageCodecs, TwoBitGreyPngBecomesEightBitGrey) {
    std::string path = ::testing::TempDir() + "/two-bit.png";
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 4, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The bits are 00 01 10 11, leftmost pixel on top. Each level is scaled by 255 / 3 = 85.
    png_byte row[1] = {0x1b}; // levels 0, 1, 2, 3
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // libpng does not close a stream handed to it. Closing comes before the file is read back, so
    // that buffered bytes have reached it.
    std::fclose(file);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Page> pages = Decode(bytes);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].bitsPerPixel, 8u);
    EXPECT_EQ(std::vector<uint8_t>(pages[0].Line(0), pages[0].Line(0) + 4),
              (std::vector<uint8_t>{0, 85, 170, 255}));
    std::remove(path.c_str());
}

// An uncompressed 8-bit grey TIFF whose header claims the size given and whose one strip
// holds 20x20 pixels.
std::string RawTiff(uint32_t width, uint32_t height) {
    std::string tiff("II*\0\x08\0\0\0", 8);
    auto put16 = [&tiff](uint16_t value) { tiff += char(value), tiff += char(value >> 8); };
    auto put32 = [&](uint32_t value) { put16(uint16_t(value)), put16(uint16_t(value >> 16)); };
    const uint16_t entries = 8;
    // The strip follows the 8-byte header, the entry count, eight 12-byte entries and the next
    // directory's offset: 8 + 2 + 96 + 4 = 110. With its 400 bytes of pixels the file is 510 bytes
    // long.
    const uint32_t data = 8 + 2 + entries * 12 + 4;
    const uint16_t tags[entries][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3},
                                       {262, 3}, {273, 4}, {278, 4}, {279, 4}};
    const uint32_t values[entries] = {width, height, 8, 1, 1, data, height, 400};
    put16(entries);
    for (int i = 0; i < entries; ++i) {
        put16(tags[i][0]);
        put16(tags[i][1]);
        put32(1);
        // A type 3 value is two bytes wide and sits at the front of the four-byte slot. The two
        // zero bytes fill the slot, so that the next entry starts in its place.
        if (tags[i][1] == 3) {
            put16(uint16_t(values[i]));
            put16(0);
        } else {
            put32(values[i]);
        }
    }
    put32(0);
    return tiff + std::string(400, '\x55');
}

struct BadInput {
    const char* name;
    std::string bytes;
    const char* cause;
};

TEST(ImageCodecs, BadInputIsRefusedWithItsCause) {
    Page rgb = RandomPage(20, 20, 24, 9);
    std::string png = Encode(ImageFormat::Png, {rgb});
    std::string tiff = Encode(ImageFormat::Tiff, {rgb});
    // A valid header claiming 40000x40000 pixels (1.6 GB) over a few bytes of data.
    std::string claim = Encode(ImageFormat::Png, {RandomPage(1, 1, 8, 1)});
    std::string huge = claim;
    // Width and height are bytes 16 to 23, after the signature and the header chunk's length and
    // type. 0x9c40 is 40000.
    huge.replace(16, 8, std::string("\x00\x00\x9c\x40\x00\x00\x9c\x40", 8));
    // The checksum covers the type and 13 data bytes, 17 in all from offset 12, and is stored at
    // 29. With the old one libpng would stop at the mismatch and the claimed size would go
    // untested.
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(huge.data()) + 12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char(crc >> (24 - 8 * i));
    // The same small grey image with a transparent colour (a tRNS chunk after the header).
    std::string transparent = claim;
    // For a grey image tRNS holds one 16-bit sample, so the length is 2 and the checksum covers
    // six bytes, type and data.
    std::string chunk("\0\0\0\x02tRNS\0\x0a", 10);
    uint32_t chunkCrc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()) + 4, 6));
    for (int i = 0; i < 4; ++i)
        chunk += char(chunkCrc >> (24 - 8 * i));
    transparent.insert(33, chunk);
    // The TIFF cut to 200 bytes still names a strip from 110 to 510. The enormous PPM would need
    // 2e9 * 2e9 * 3 = 1.2e19 bytes, more than a signed 64-bit number holds. In the last case the
    // bytes after the single pixel are taken for the start of a second page.
    const BadInput cases[] = {
        {"empty", "", "empty"},
        {"garbage", "hello world", "not a PNG, TIFF, JPEG or PNM"},
        {"truncated PNG", png.substr(0, png.size() / 2), "corrupt PNG"},
        {"truncated TIFF", tiff.substr(0, tiff.size() / 2), "TIFF"},
        {"TIFF claiming 40000x40000", RawTiff(40000, 40000), "truncated TIFF"},
        {"TIFF strip past the end", RawTiff(20, 20).substr(0, 200), "beyond the end of the file"},
        {"PNG claiming 40000x40000", huge, "cannot hold the 40000x40000 pixels"},
        {"PNG with transparency", transparent, "transparency (tRNS) are not supported"},
        {"truncated PPM", "P6\n20 20\n255\n" + std::string(100, 'x'), "truncated"},
        {"enormous PPM", "P6\n2000000000 2000000000\n255\n", "too large"},
        {"zero width", "P5\n0 10\n255\n", "empty"},
        {"maxval too big", "P5\n1 1\n70000\n", "header"},
        {"plain sample too big", "P2\n1 1\n15\n16\n", "exceeds"},
        {"garbage after image", "P5\n1 1\n255\n\x01garbage", "page 2"},
    };
    for (const BadInput& bad : cases) {
        std::vector<Page> pages;
        std::string why;
        EXPECT_FALSE(DecodeImage(Bytes(bad.bytes.begin(), bad.bytes.end()), pages, why))
            << bad.name;
        EXPECT_NE(why.find(bad.cause), std::string::npos) << bad.name << ": " << why;
    }
}

TEST(ImageCodecs, PnmFlavoursOnlyTakeTheirKindOfPage) {
    Bytes out;
    std::string why;
    EXPECT_FALSE(EncodeImage(ImageFormat::Pgm, {RandomPage(2, 2, 24, 1)}, out, why));
    EXPECT_NE(why.find("a 24-bit RGB image cannot be written as PGM"), std::string::npos) << why;
    EXPECT_FALSE(EncodeImage(ImageFormat::Ppm, {RandomPage(2, 2, 8, 1)}, out, why));
    EXPECT_NE(why.find("an 8-bit grey image cannot be written as PPM"), std::string::npos) << why;
    // What counts is the kind of page and not only its depth: PPM takes 48-bit RGB, with two bytes
    // for each sample.
    EXPECT_TRUE(EncodeImage(ImageFormat::Ppm, {RandomPage(2, 2, 48, 1)}, out, why)) << why;
    EXPECT_TRUE(EncodeImage(ImageFormat::Pbm, {RandomPage(2, 2, 1, 1)}, out, why)) << why;
}

} // namespace
