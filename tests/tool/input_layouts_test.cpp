// Layouts that scanners and their software write beside plain grey and RGB: separate
// planes, palettes, 2- and 4-bit grey, YCbCr, and alpha composited over white on request.
// The files are made here byte by byte (TIFF through libtiff, PNG chunk by chunk), each
// with the exact page it must read as.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Builds small TIFF and PNG files from known bytes and checks that they are read as the expected
// grey or RGB page. A TiffLayoutCase holds both sides: the tags and lines to store, and the page
// to get back. TiffOf writes it with libtiff, calling Reordered to store the same samples in the
// other planar arrangement, while Png joins its chunks by hand. Some tests pass the bytes to
// DecodeImage and compare PixelsOf the page with the table; others run the tool on such files and
// check its messages. The image's height is the number of lines.
struct TiffLayoutCase {
    const char* name;
    // samples counts the extra samples too, so RGBA has 4.
    uint16_t photometric, bits, samples, planar;
    uint16_t extra;                          // EXTRASAMPLE_* of the one extra sample, or 0 for none
    // Holds three times 2^bits entries, 12 for a 2-bit palette, and is empty for layouts without a
    // palette.
    std::vector<uint16_t> colormap;          // red, then green, then blue entries
    std::vector<std::vector<uint8_t>> lines; // each line's bytes, planes one after the other
    // bitsPerPixel is that of the decoded page, not of the file: the 2-bit colour palette must be
    // read as 24.
    uint32_t width, bitsPerPixel;
    std::vector<uint8_t> pixels;       // of the page, host order, line after line without padding
    std::vector<uint16_t> extras = {}; // EXTRASAMPLE_* of each extra sample, in place of `extra`
};

// How a case is stored: in strips or 16 x 16 tiles, its samples together or in planes.
struct Storage {
    // Needs an image of at most 16 x 16 pixels, since TiffOf writes a single tile for each plane.
    bool tiled = false;
    bool planesFlipped = false; // separate planes written together, or the other way round
};

// Each line's samples together, from planes one after the other, or back.
std::vector<uint8_t> Reordered(const std::vector<uint8_t>& line, unsigned samples,
                               unsigned sampleBytes, bool toPlanes) {
    std::vector<uint8_t> out(line.size());
    // sampleBytes must not be 0, which bits / 8 gives for 2- and 4-bit samples; the test skips the
    // flip for those.
    const size_t pixels = line.size() / samples / sampleBytes;
    for (size_t x = 0; x < pixels; ++x)
        for (unsigned c = 0; c < samples; ++c) {
            // With 3 one-byte samples and 2 pixels, the planes {1, 2, 3, 4, 5, 6} become {1, 3, 5,
            // 2, 4, 6}: for x = 0 and c = 1 the value 3 moves from apart = 2 to together = 1.
            const size_t together = (x * samples + c) * sampleBytes;
            const size_t apart = (c * pixels + x) * sampleBytes;
            std::memcpy(out.data() + (toPlanes ? apart : together),
                        line.data() + (toPlanes ? together : apart), sampleBytes);
        }
    return out;
}

std::string TiffOf(const TiffLayoutCase& given, const std::string& path,
                   Storage storage = Storage()) {
    // A copy, because flipping the planes rewrites both the lines and planar, and the caller uses
    // the same case again for the other storages.
    TiffLayoutCase layout = given;
    if (storage.planesFlipped) {
        const bool toPlanes = layout.planar == PLANARCONFIG_CONTIG;
        for (std::vector<uint8_t>& line : layout.lines)
            line = Reordered(line, layout.samples, layout.bits / 8, toPlanes);
        layout.planar = toPlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
    }
    // Mode "w" starts the file anew, so one path can serve case after case.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(layout.lines.size()));
    // Depth and sample count are set before the tags that depend on them: libtiff takes 2^bits
    // entries for each colour of the map and checks the number of extra samples against the
    // samples per pixel.
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    // LZW loses nothing, so the samples come back as they were given.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (storage.tiled) {
        // TIFF wants tile sides that are multiples of 16, which makes this the smallest tile.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u);
    }
    std::vector<uint16_t> extras = layout.extras;
    // A filled extras wins over extra. Since 0 in extra stands for no extra sample, an unspecified
    // one, whose code is also 0, can be stated through extras alone.
    if (extras.empty() && layout.extra)
        extras = {layout.extra};
    if (!extras.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(extras.size()), extras.data());
    // TIFF assumes chroma halved both ways unless told otherwise, while the case stores a full Y,
    // Cb, Cr triple for each pixel.
    if (layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    if (!layout.colormap.empty()) {
        // libtiff takes the map as three arrays of equal length; with 12 entries they start at 0,
        // 4 and 8.
        size_t size = layout.colormap.size() / 3;
        std::vector<uint16_t> map = layout.colormap;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + size, map.data() + 2 * size);
    }
    // Samples stored together go out as a single plane that holds the full line.
    unsigned planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    // With storage.tiled in its condition this loop runs for tiles alone; the loop after it is the
    // counterpart for strips.
    for (unsigned plane = 0; storage.tiled && plane < planes; ++plane) {
        // One tile holds the whole image, which is smaller than it.
        const size_t rowBytes = size_t(TIFFTileRowSize64(tiff));
        std::vector<uint8_t> tile(size_t(TIFFTileSize64(tiff)), 0);
        for (uint32_t y = 0; y < layout.lines.size(); ++y) {
            const size_t planeBytes = layout.lines[y].size() / planes;
            std::memcpy(tile.data() + y * rowBytes, layout.lines[y].data() + plane * planeBytes,
                        planeBytes);
        }
        TIFFWriteTile(tiff, tile.data(), 0, 0, 0, uint16_t(plane));
    }
    for (unsigned plane = 0; !storage.tiled && plane < planes; ++plane) {
        for (uint32_t y = 0; y < layout.lines.size(); ++y) {
            size_t planeBytes = layout.lines[y].size() / planes;
            // libtiff may alter the buffer it is given, so it gets a copy of this plane's part of
            // the line.
            std::vector<uint8_t> line(layout.lines[y].begin() + plane * planeBytes,
                                      layout.lines[y].begin() + (plane + 1) * planeBytes);
            TIFFWriteScanline(tiff, line.data(), y, uint16_t(plane));
        }
    }
    // Closing writes out the directory, without which the file could not be read back by a caller
    // that uses the returned path at once.
    TIFFClose(tiff);
    return path;
}

// Gives the bytes in host order, in which libtiff takes 16-bit samples and the page holds them, so
// the same helper serves for stored lines and for expected pixels.
std::vector<uint8_t> Samples16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

std::vector<uint8_t> PixelsOf(const Page& page) {
    std::vector<uint8_t> pixels;
    // Rounds up to whole bytes, so 3 pixels of 1 bit take 1 byte. Bytes of the page's line beyond
    // this are left out, so padding cannot spoil a comparison.
    size_t lineBytes = (size_t(page.width) * page.bitsPerPixel + 7) / 8;
    for (uint32_t y = 0; y < page.height; ++y)
        pixels.insert(pixels.end(), page.Line(y), page.Line(y) + lineBytes);
    return pixels;
}

class InputLayoutsTest : public ToolTest {};

TEST_F(InputLayoutsTest, TiffLayoutsReadAsGreyOrRgb) {
    const uint16_t rgb = PHOTOMETRIC_RGB, black = PHOTOMETRIC_MINISBLACK;
    const uint16_t contig = PLANARCONFIG_CONTIG, separate = PLANARCONFIG_SEPARATE;
    // The byte 0x1b holds the 2-bit values 0, 1, 2, 3. As palette indices they pick a colour
    // across the three parts of the map: index 3 is (32896, 32896, 0), read as (128, 128, 0). As
    // white-is-zero grey they become (3 - v) * 85, or 255, 170, 85, 0. The 4-bit values 0, 5, 10,
    // 15 are multiplied by 17. A palette whose entries are all grey gives an 8-bit page.
    const TiffLayoutCase cases[] = {
        {"8-bit RGB in planes",
         rgb,
         8,
         3,
         separate,
         0,
         {},
         {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
         2,
         24,
         {1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}},
        {"16-bit RGB in planes",
         rgb,
         16,
         3,
         separate,
         0,
         {},
         {Samples16({1000, 2000, 3000})},
         1,
         48,
         Samples16({1000, 2000, 3000})},
        {"2-bit colour palette",
         PHOTOMETRIC_PALETTE,
         2,
         1,
         contig,
         0,
         {0, 65535, 0, 32896, 0, 0, 65535, 32896, 0, 0, 65535, 0},
         {{0x1b}},
         4,
         24,
         {0, 0, 0, 255, 0, 0, 0, 255, 255, 128, 128, 0}},
        {"4-bit grey palette",
         PHOTOMETRIC_PALETTE,
         4,
         1,
         contig,
         0,
         std::vector<uint16_t>(48, 0x3333),
         {{0x01}},
         2,
         8,
         {51, 51}},
        {"4-bit grey", black, 4, 1, contig, 0, {}, {{0x05, 0xaf}}, 4, 8, {0, 85, 170, 255}},
        {"2-bit white-is-zero",
         PHOTOMETRIC_MINISWHITE,
         2,
         1,
         contig,
         0,
         {},
         {{0x1b}},
         4,
         8,
         {255, 170, 85, 0}},
        {"YCbCr without subsampling",
         PHOTOMETRIC_YCBCR,
         8,
         3,
         contig,
         0,
         {},
         {{100, 128, 128, 250, 128, 128}},
         2,
         24,
         {100, 100, 100, 250, 250, 250}},
        // Unassociated: (v * a + 255 * (255 - a) + 127) / 255.
        {"RGBA over white",
         rgb,
         8,
         4,
         contig,
         EXTRASAMPLE_UNASSALPHA,
         {},
         {{200, 100, 0, 128, 9, 9, 9, 255, 9, 9, 9, 0}},
         3,
         24,
         {227, 177, 127, 9, 9, 9, 255, 255, 255}},
        // Associated: v + 65535 - a.
        {"16-bit grey and premultiplied alpha",
         black,
         16,
         2,
         contig,
         EXTRASAMPLE_ASSOCALPHA,
         {},
         {Samples16({1000, 30000})},
         1,
         16,
         Samples16({36535})},
        // Samples that say nothing of themselves (ExtraSamples 0) are left out.
        {"RGB and an unspecified sample",
         rgb,
         8,
         4,
         contig,
         0,
         {},
         {{10, 20, 30, 99, 40, 50, 60, 99}},
         2,
         24,
         {10, 20, 30, 40, 50, 60},
         {EXTRASAMPLE_UNSPECIFIED}},
        {"16-bit RGB and an unspecified sample in planes",
         rgb,
         16,
         4,
         separate,
         0,
         {},
         {Samples16({1, 2, 3, 4})},
         1,
         48,
         Samples16({1, 2, 3}),
         {EXTRASAMPLE_UNSPECIFIED}},
        // Grey of several samples: the alpha among them composited, the others left out.
        {"grey, an unspecified sample and alpha",
         black,
         8,
         3,
         contig,
         0,
         {},
         {{200, 7, 128, 9, 7, 0}},
         2,
         8,
         {227, 255},
         {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA}},
        {"16-bit white-is-zero grey and an unspecified sample",
         PHOTOMETRIC_MINISWHITE,
         16,
         2,
         contig,
         0,
         {},
         {Samples16({1000, 5})},
         1,
         16,
         Samples16({64535}),
         {EXTRASAMPLE_UNSPECIFIED}},
    };
    CodecOptions flatten;
    // Set for the whole table; layouts without alpha must come out the same with it. For 200 at
    // alpha 128 the sum is (25600 + 32385 + 127) / 255 = 227, and alpha 0 gives plain white
    // whatever the colour. The associated case gives 1000 + 65535 - 30000 = 36535.
    flatten.flatten = true;
    // Each in strips and in tiles, with its samples as given and, where there are several of
    // whole bytes, the other way (YCbCr goes through libtiff's own reader either way).
    const Storage storages[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const TiffLayoutCase& layout : cases) {
        for (const Storage& storage : storages) {
            if (storage.planesFlipped &&
                (layout.samples == 1 || layout.bits % 8 || layout.photometric == PHOTOMETRIC_YCBCR))
                continue;
            SCOPED_TRACE(std::string(layout.name) + (storage.tiled ? ", tiled" : "") +
                         (storage.planesFlipped ? ", planes flipped" : ""));
            std::string bytes = ReadFile(TiffOf(layout, Path("layout.tif"), storage));
            std::vector<Page> pages;
            std::string why;
            ASSERT_TRUE(DecodeImage(Bytes(bytes.begin(), bytes.end()), pages, why, flatten)) << why;
            // Asserted rather than expected, since pages[0] is read next.
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].bitsPerPixel, layout.bitsPerPixel);
            EXPECT_EQ(PixelsOf(pages[0]), layout.pixels);
        }
    }
}

// A PNG of one IDAT, each line led by filter 0.
std::string Png(uint32_t width, uint32_t height, uint8_t bits, uint8_t colorType,
                const std::vector<std::vector<uint8_t>>& lines,
                const std::vector<std::pair<std::string, std::string>>& chunks = {}) {
    // A chunk is the length of its data, its type, the data and a CRC, with both numbers
    // big-endian. The length leaves out the type, while the CRC covers type and data.
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out += char(data.size() >> (8 * i));
        std::string body = type + data;
        uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        out += body;
        for (int i = 3; i >= 0; --i)
            out += char(crc >> (8 * i));
        return out;
    };
    std::string header;
    for (uint32_t value : {width, height})
        for (int i = 3; i >= 0; --i)
            header += char(value >> (8 * i));
    // Completes the 13 bytes of IHDR; the three zeros are the compression method, the filter
    // method and no interlacing.
    header += std::string{char(bits), char(colorType), 0, 0, 0};
    std::string raw;
    for (const auto& line : lines)
        raw += '\0' + std::string(line.begin(), line.end());
    // size goes in as the room available and comes back from compress as the bytes used, so packed
    // must be cut to it before it becomes a chunk.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
             reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header);
    // The extra chunks go before IDAT, where PNG wants PLTE and tRNS. They keep the caller's
    // order, so PLTE must be listed first.
    for (const auto& extra : chunks)
        png += chunk(extra.first, extra.second);
    return png + chunk("IDAT", packed) + chunk("IEND", "");
}

TEST_F(InputLayoutsTest, PngPalettesAndAlphaReadAsGreyOrRgb) {
    // The length is given because the string contains zero bytes, at which a plain literal would
    // end. The two entries are red and blue.
    const std::string colours("\xff\x00\x00\x00\x00\xff", 6);
    const std::string greys("\x10\x10\x10\xf0\xf0\xf0", 6);
    // In the grey palette, 0x44 holds the 2-bit indices 1, 0, 1 and a spare 0, hence 240, 16, 240.
    // The tRNS chunk has one byte for two entries: entry 0 is transparent and turns white, and
    // entry 1, not listed, is opaque.
    const struct {
        const char* name;
        std::string png;
        uint32_t bitsPerPixel;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"colour palette",
         Png(2, 1, 8, 3, {{1, 0}}, {{"PLTE", colours}}),
         24,
         {0, 0, 255, 255, 0, 0}},
        {"grey palette", Png(3, 1, 2, 3, {{0x44}}, {{"PLTE", greys}}), 8, {240, 16, 240}},
        {"palette with a transparent entry",
         Png(2, 1, 8, 3, {{0, 1}}, {{"PLTE", colours}, {"tRNS", std::string(1, 0)}}),
         24,
         {255, 255, 255, 0, 0, 255}},
        {"grey and alpha", Png(2, 1, 8, 4, {{200, 128, 0, 0}}), 8, {227, 255}},
        {"16-bit RGBA", Png(1, 1, 16, 6, {{0x03, 0xe8, 0x07, 0xd0, 0x0b, 0xb8, 0xff, 0xff}}), 48,
         Samples16({1000, 2000, 3000})},
    };
    CodecOptions flatten;
    flatten.flatten = true;
    for (const auto& layout : cases) {
        SCOPED_TRACE(layout.name);
        std::vector<Page> pages;
        std::string why;
        ASSERT_TRUE(DecodeImage(Bytes(layout.png.begin(), layout.png.end()), pages, why, flatten))
            << why;
        EXPECT_EQ(pages[0].bitsPerPixel, layout.bitsPerPixel);
        EXPECT_EQ(PixelsOf(pages[0]), layout.pixels);
    }
}

// A file is measured against the pixels it packs, not the wider page they make.
TEST_F(InputLayoutsTest, AWellCompressedPaletteImageIsNotTakenForTruncated) {
    const std::string greys("\x10\x10\x10\xf0\xf0\xf0", 6);
    // 250 bytes hold 2000 one-bit pixels, so the file packs about 500 kB of zeros while the 8-bit
    // page takes 4 MB. Measured against the page, the compression would look eight times stronger
    // than it is.
    std::vector<std::vector<uint8_t>> lines(2000, std::vector<uint8_t>(250, 0));
    std::string png = Png(2000, 2000, 1, 3, lines, {{"PLTE", greys}});
    std::vector<Page> pages;
    std::string why;
    ASSERT_TRUE(DecodeImage(Bytes(png.begin(), png.end()), pages, why)) << why;
    EXPECT_EQ(pages[0].bitsPerPixel, 8u);
    // The last pixel of the last line is entry 0, grey 16, so the page was filled to its end.
    EXPECT_EQ(pages[0].Line(1999)[1999], 16);
}

TEST_F(InputLayoutsTest, AlphaNeedsFlattenAndCmykStaysRefused) {
    // The expected pixels stay empty here and in cmyk below, since TiffOf does not read them;
    // these cases serve just to write a file.
    TiffLayoutCase rgba = {"",
                           PHOTOMETRIC_RGB,
                           8,
                           4,
                           PLANARCONFIG_CONTIG,
                           EXTRASAMPLE_UNASSALPHA,
                           {},
                           {{1, 2, 3, 4}},
                           1,
                           24,
                           {}};
    TiffOf(rgba, Path("rgba.tif"));
    TiffLayoutCase cmyk = {
        "", PHOTOMETRIC_SEPARATED, 8, 4, PLANARCONFIG_CONTIG, 0, {}, {{1, 2, 3, 4}}, 1, 0, {}};
    TiffOf(cmyk, Path("cmyk.tif"));
    WriteFile(Path("ga.png"), Png(1, 1, 8, 4, {{7, 8}}));
    const struct {
        const char* input;
        bool flatten;
        int status;
        const char* message;
    } cases[] = {
        {"rgba.tif", false, 1,
         "rgba.tif: images with an alpha channel are not supported (give "
         "--flatten to composite them over white)"},
        {"ga.png", false, 1, "ga.png: images with an alpha channel are not supported"},
        {"cmyk.tif", true, 1, "cmyk.tif: CMYK images are not supported (convert to RGB first)"},
        {"rgba.tif", true, 0, ""},
        {"ga.png", true, 0, ""},
    };
    for (const auto& run : cases) {
        std::vector<std::string> arguments = {"scale", run.input, "out.png", "--percent", "100"};
        if (run.flatten)
            arguments.push_back("--flatten");
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, run.status) << run.input << ": " << result.err;
        // The empty message of the successful cases is found in whatever text there is, so it asks
        // nothing of the error stream.
        EXPECT_NE(result.err.find(run.message), std::string::npos) << result.err;
        // The output must exist exactly when the run succeeds. It is removed afterwards, or the
        // file of one case would count for the next.
        EXPECT_EQ(Exists(Path("out.png")), run.status == 0) << run.input;
        ::unlink(Path("out.png").c_str());
    }
}

} // namespace

namespace {

TEST_F(InputLayoutsTest, UnspecifiedSamplesAreLeftOutWithANoteUnderVerbose) {
    TiffLayoutCase rgbx = {
        "", PHOTOMETRIC_RGB, 8, 4,  PLANARCONFIG_CONTIG, 0,
        {}, {{1, 2, 3, 4}},  1, 24, {1, 2, 3},           {EXTRASAMPLE_UNSPECIFIED}};
    TiffOf(rgbx, Path("rgbx.tif"));
    const std::string note = "rgbx.tif: left out 1 extra sample(s) that are not alpha";
    for (bool verbose : {false, true}) {
        std::vector<std::string> arguments = {"scale", "rgbx.tif", "out.png", "--percent", "100"};
        if (verbose)
            arguments.push_back("-v");
        const ToolResult result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        // Compares presence with verbose, so the note must be missing without -v just as it must
        // appear with it.
        EXPECT_EQ(result.err.find(note) != std::string::npos, verbose) << result.err;
    }
}

} // namespace
