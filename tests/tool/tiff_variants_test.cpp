// TIFF files as other programs write them: 1-bit with each usual compression and either
// photometric, bit order reversed, big-endian 16-bit samples, tiles, resolution in
// centimetres. Written here with libtiff directly, read with the tool's reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// One row of the table below. `name` serves only as the trace label that says which row failed,
// and the other fields steer WriteVariant.
struct Variant {
    const char* name;
    uint32_t bitsPerPixel;
    uint16_t compression;
    bool minIsWhite;
    const char* mode; // "wl" little-endian, "wb" big-endian
    uint16_t fillOrder;
    uint32_t tileSize; // 0 for strips
};

// Writes `page` to `path` in the layout `variant` asks for and returns `path`, so that the call
// can be nested in ReadFile. The tags go in before any pixel data, because libtiff sizes its
// strips, tiles and codecs from them.
std::string WriteVariant(const Variant& variant, const Page& page, const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), variant.mode);
    uint16_t samples = page.IsRgb() ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    // The tag counts bits per channel, while the page counts bits per pixel: 48 bits with 3
    // samples gives 16, 24 gives 8, and a 1-bit page stays 1.
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bitsPerPixel / samples));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 page.IsRgb()         ? PHOTOMETRIC_RGB
                 : variant.minIsWhite ? PHOTOMETRIC_MINISWHITE
                                      : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, variant.compression);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, variant.fillOrder);
    // 100 per centimetre is 254 per inch and 50 is 127, the values the test expects. The two axes
    // differ so that swapping them would show.
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 50.0f);
    // Files store what the photometric says; the page holds 1 (or full) for white.
    auto fileLine = [&](uint32_t y) {
        // A copy, because the page must stay as it is for the later comparison, while the bytes
        // here may be inverted and libtiff may swap them in place for big-endian files.
        std::vector<uint8_t> line(page.Line(y), page.Line(y) + page.Stride());
        // Inverting whole bytes serves 1-bit and 8-bit pages alike. It also flips the padding
        // after the last pixel, which SamePixels ignores.
        if (variant.minIsWhite)
            for (uint8_t& byte : line)
                byte = uint8_t(~byte);
        return line;
    };
    if (variant.tileSize) {
        uint32_t tile = variant.tileSize;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        // The tile sizes are computed from the tags, so these two calls have to follow the tile
        // width and length.
        std::vector<uint8_t> buffer(TIFFTileSize(tiff));
        size_t tileRow = TIFFTileRowSize(tiff);
        for (uint32_t y = 0; y < page.height; y += tile) {
            for (uint32_t x = 0; x < page.width; x += tile) {
                // Tiles at the right and bottom edges are only partly covered by the page. Without
                // clearing, they would carry remains of the tile before.
                std::fill(buffer.begin(), buffer.end(), 0);
                // Stops at the page's last row: with 21 rows and tiles of 16, the second row of
                // tiles gets only 5 lines.
                for (uint32_t row = 0; row < tile && y + row < page.height; ++row) {
                    std::vector<uint8_t> line = fileLine(y + row);
                    // A whole number of bytes even at 1 bit, since `x` is a multiple of 16: x = 16
                    // starts at byte 2, and at 24 bits at byte 48.
                    size_t start = size_t(x) * page.bitsPerPixel / 8;
                    // In the last column the line may end before the tile does, so the copy is cut
                    // to what is left of it.
                    size_t count = std::min(tileRow, line.size() - start);
                    std::memcpy(buffer.data() + row * tileRow, line.data() + start, count);
                }
                TIFFWriteTile(tiff, buffer.data(), x, y, 0, 0);
            }
        }
    } else {
        // Three rows per strip split the 21 lines into 7 strips, so the reader has to join
        // several.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
        for (uint32_t y = 0; y < page.height; ++y) {
            std::vector<uint8_t> line = fileLine(y);
            TIFFWriteScanline(tiff, line.data(), y, 0);
        }
    }
    // Closing flushes the pending data and writes the directory, so the file can be read only
    // after this.
    TIFFClose(tiff);
    return path;
}

class TiffVariantsTest : public ToolTest {};

TEST_F(TiffVariantsTest, FilesOfOtherWritersReadAsTheyWereMeant) {
    TIFFSetWarningHandler(nullptr); // the legacy Deflate code is written on purpose
    const Variant variants[] = {
        {"1-bit none min-is-white", 1, COMPRESSION_NONE, true, "wl", FILLORDER_MSB2LSB, 0},
        {"1-bit packbits min-is-black", 1, COMPRESSION_PACKBITS, false, "wl", FILLORDER_MSB2LSB, 0},
        {"1-bit lzw", 1, COMPRESSION_LZW, true, "wl", FILLORDER_MSB2LSB, 0},
        {"1-bit ccitt rle", 1, COMPRESSION_CCITTRLE, true, "wl", FILLORDER_MSB2LSB, 0},
        {"1-bit group 3", 1, COMPRESSION_CCITTFAX3, true, "wb", FILLORDER_MSB2LSB, 0},
        {"1-bit group 4 reversed bits", 1, COMPRESSION_CCITTFAX4, true, "wl", FILLORDER_LSB2MSB, 0},
        {"1-bit tiled", 1, COMPRESSION_NONE, false, "wl", FILLORDER_MSB2LSB, 16},
        {"8-bit min-is-white", 8, COMPRESSION_DEFLATE, true, "wl", FILLORDER_MSB2LSB, 0},
        {"16-bit big-endian", 16, COMPRESSION_NONE, false, "wb", FILLORDER_MSB2LSB, 0},
        {"48-bit big-endian lzw", 48, COMPRESSION_LZW, false, "wb", FILLORDER_MSB2LSB, 0},
        {"24-bit tiled", 24, COMPRESSION_DEFLATE, false, "wl", FILLORDER_MSB2LSB, 16},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        // 37 is no multiple of 8 and neither side is a multiple of 16, so lines end inside a byte
        // at 1 bit and the 3 by 2 tiles overhang both edges. The fixed seed gives the same pixels
        // in each run.
        Page page = RandomPage(37, 21, variant.bitsPerPixel, 3);
        std::vector<Page> back = Decode(ReadFile(WriteVariant(variant, page, Path("variant.tif"))));
        // Fatal, since the checks below index the first page.
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(SamePixels(back[0], page));
        EXPECT_NEAR(back[0].xResolution, 254, 0.001);
        EXPECT_NEAR(back[0].yResolution, 127, 0.001);
    }
}

TEST_F(TiffVariantsTest, LayoutsOutsideTheSupportedDepthsAreRefusedByName) {
    // Two RGB pixels with a fourth sample declared as alpha: a well-formed file, but at 32 bits
    // per pixel.
    TIFF* tiff = TIFFOpen(Path("rgba.tif").c_str(), "w");
    uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    uint8_t line[8] = {};
    TIFFWriteScanline(tiff, line, 0, 0);
    TIFFClose(tiff);
    std::vector<Page> pages;
    std::string why;
    std::string bytes = ReadFile(Path("rgba.tif"));
    EXPECT_FALSE(DecodeImage(Bytes(bytes.begin(), bytes.end()), pages, why));
    // The refusal has to name the cause, so a failure for some other reason doesn't pass.
    EXPECT_NE(why.find("alpha"), std::string::npos) << why;
}

} // namespace
