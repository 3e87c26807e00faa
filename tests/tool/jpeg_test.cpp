// JPEG files: what libjpeg writes in each form (baseline, progressive, grey, YCbCr, RGB,
// CMYK, several ICC chunks) is read as libjpeg itself decodes it, with its markers; what the
// tool writes carries the page's metadata; damaged and unsupported files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "image/exif_directory.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// How a fixture is made by libjpeg, each with its defaults unless said.
struct Recipe {
    // Neither side is a multiple of the 16 pixels that a block group spans when chroma is halved
    // both ways, so the edges need filling up.
    uint32_t width = 40, height = 24;
    J_COLOR_SPACE input = JCS_RGB;      // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: libjpeg's default for the input
    bool progressive = false;
    int scans = 0; // a progressive grey image of this many scans, one bit of one coefficient each
    bool arithmetic = false;
    bool adobe = true; // for CMYK: the Adobe marker, which says its samples are inverted
    bool jfif = true;
    // JFIF's units: 1 is dots per inch, 2 dots per centimetre, and 0 makes the two densities a
    // mere aspect ratio.
    uint8_t densityUnit = 1;
    uint16_t xDensity = 300, yDensity = 300;
    Bytes profile;                              // through jpeg_write_icc_profile
    std::vector<std::pair<int, Bytes>> markers; // written as they are
};

// Smooth samples, which JPEG keeps to within a few levels.
uint8_t Sample(uint32_t x, uint32_t y, int c) {
    // In RGB the largest value is 39 * 3 + 23 * 2 + 2 * 40 = 243. A larger fixture would wrap from
    // 255 to 0, a sharp edge that JPEG does not keep closely.
    return uint8_t(x * 3 + y * 2 + c * 40); // below 256 for the fixtures' 40x24
}

std::string MakeJpeg(const Recipe& recipe) {
    jpeg_compress_struct info = {};
    jpeg_error_mgr errors;
    // The standard error handler ends the process on a fatal error, so a recipe that libjpeg
    // refuses stops the test program instead of failing one test.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed, leaving it
    // to the caller to free.
    jpeg_mem_dest(&info, &buffer, &size);
    const int components = recipe.input == JCS_GRAYSCALE ? 1 : recipe.input == JCS_CMYK ? 4 : 3;
    info.image_width = recipe.width;
    info.image_height = recipe.height;
    info.input_components = components;
    info.in_color_space = recipe.input;
    // Chooses its defaults from the input colour space, so that must be set before, and it resets
    // the fields changed below, so those must come after.
    jpeg_set_defaults(&info);
    // Also resets the choice of JFIF and Adobe markers, which is why it precedes the two lines
    // that set them. The progression below depends on the stored colour space too.
    if (recipe.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, recipe.stored);
    if (recipe.input == JCS_CMYK)
        info.write_Adobe_marker = recipe.adobe;
    info.write_JFIF_header = recipe.jfif && recipe.input != JCS_CMYK;
    info.density_unit = recipe.densityUnit;
    info.X_density = recipe.xDensity;
    info.Y_density = recipe.yDensity;
    info.arith_code = recipe.arithmetic;
    if (recipe.progressive)
        jpeg_simple_progression(&info);
    // Each coefficient from the DC on, its bits from 10 (libjpeg's most) down to 0, one scan per
    // bit.
    std::vector<jpeg_scan_info> script;
    // Eleven scans complete one coefficient: the first sends it down to bit 10, and the next ones
    // refine it with pairs of previous and current bit 10/9, 9/8 and so on to 1/0. 500 scans cover
    // 45 coefficients in full and 5 bits of the next; the loops could give up to 64 * 11 = 704.
    for (int k = 0; k < 64 && int(script.size()) < recipe.scans; ++k)
        for (int bit = 10; bit >= 0 && int(script.size()) < recipe.scans; --bit)
            script.push_back({1, {0}, k, k, bit == 10 ? 0 : bit + 1, bit});
    if (!script.empty()) {
        // libjpeg keeps the pointer and not a copy, so script must live until compression is
        // finished.
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // The profile and the markers have their place between jpeg_start_compress and the first
    // scanline; libjpeg refuses them earlier or later.
    if (!recipe.profile.empty())
        jpeg_write_icc_profile(&info, recipe.profile.data(), unsigned(recipe.profile.size()));
    for (const auto& marker : recipe.markers)
        jpeg_write_marker(&info, marker.first, marker.second.data(),
                          unsigned(marker.second.size()));
    std::vector<uint8_t> row(size_t(recipe.width) * components);
    // jpeg_write_scanlines advances next_scanline, which serves both as the loop's counter and as
    // the y of the sample.
    while (info.next_scanline < info.image_height) {
        for (uint32_t x = 0; x < recipe.width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * components + c] = Sample(x, info.next_scanline, c);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied after jpeg_finish_compress, which settles the buffer's final address and size, and
    // before the buffer is freed.
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// What libjpeg decodes from a valid file, as a page, and the luma sampling it was stored at.
Page ReferenceDecode(const std::string& bytes, int* lumaSampling = nullptr) {
    jpeg_decompress_struct info = {};
    jpeg_error_mgr errors;
    // As in MakeJpeg, a fatal error ends the process, so the bytes passed in must be a file that
    // libjpeg can decode.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    // The factors are known once the header is read. Horizontal times ten plus vertical gives 22
    // for 4:2:0, 21 for 4:2:2 and 11 for full chroma.
    if (lumaSampling)
        *lumaSampling = info.comp_info[0].h_samp_factor * 10 + info.comp_info[0].v_samp_factor;
    // Must be set between reading the header and starting to decompress, which fixes the output's
    // form. The page then has 8 or 24 bits a pixel.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    Page page = BlankPage(info.output_width, info.output_height, 8 * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = page.Line(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return page;
}

Bytes Prefixed(const char* signature, size_t size, const Bytes& value) {
    // The size is passed because the signatures contain zero bytes. It may include the literal's
    // own terminator: "Exif\0" with 6 gives the letters and two zeros.
    Bytes bytes(signature, signature + size);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// One APP2 chunk of a profile: "ICC_PROFILE", its number from 1 and the count.
std::pair<int, Bytes> IccChunk(int number, int count, const Bytes& part) {
    Bytes bytes = Prefixed("ICC_PROFILE", 12, part);
    // The two bytes go right after the 12 of the signature, "ICC_PROFILE" with its closing zero,
    // and before the part of the profile.
    bytes.insert(bytes.begin() + 12, {uint8_t(number), uint8_t(count)});
    return {JPEG_APP0 + 2, bytes};
}

// A profile longer than one marker holds, so that it is written in several chunks.
Bytes LargeProfile() {
    Bytes profile = RgbProfile();
    // A marker has room for 65533 bytes, 14 of them taken by signature, number and count. That
    // leaves 65519 for the profile, so 150000 bytes need three chunks.
    profile.resize(150000, 0x5a);
    return profile;
}

// The bounds come from a, so b must have the same size and depth. Bytes are compared one by one,
// which fits 8-bit samples alone.
int MaxDifference(const Page& a, const Page& b) {
    int most = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t i = 0; i < a.width * a.bitsPerPixel / 8; ++i)
            most = std::max(most, std::abs(int(a.Line(y)[i]) - int(b.Line(y)[i])));
    return most;
}

Page SmoothPage(uint32_t bitsPerPixel) {
    // RandomPage just supplies a page of the right shape; the loops replace its samples with those
    // that MakeJpeg uses. The depth must be 8 or 24, one byte for each component.
    Page page = RandomPage(40, 24, bitsPerPixel, 1);
    const int components = bitsPerPixel / 8;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (int c = 0; c < components; ++c)
                page.Line(y)[x * components + c] = Sample(x, y, c);
    return page;
}

Page DecodeOne(const std::string& bytes) {
    std::vector<Page> pages = Decode(bytes);
    // gtest's fatal assertions cannot be used in a function that returns a value, so a wrong count
    // is recorded and an empty page stands in when there is none to return.
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? Page() : pages[0];
}

TEST(JpegFiles, EachFormLibjpegWritesIsReadAsLibjpegDecodesIt) {
    const struct {
        const char* name;
        Recipe recipe;
        uint32_t bitsPerPixel;
    } cases[] = {
        {"500 scans",
         [] {
             Recipe r;
             r.input = JCS_GRAYSCALE;
             // The largest number of scans accepted; the test of damaged files shows 501 refused.
             r.scans = 500;
             return r;
         }(),
         8},
        {"baseline grey",
         [] {
             Recipe r;
             r.input = JCS_GRAYSCALE;
             return r;
         }(),
         8},
        {"baseline YCbCr", Recipe(), 24},
        {"progressive YCbCr",
         [] {
             Recipe r;
             r.progressive = true;
             return r;
         }(),
         24},
        {"progressive grey",
         [] {
             Recipe r;
             r.input = JCS_GRAYSCALE;
             r.progressive = true;
             return r;
         }(),
         8},
        {"stored as RGB",
         [] {
             Recipe r;
             r.stored = JCS_RGB;
             return r;
         }(),
         24},
        {"odd size",
         [] {
             Recipe r;
             // 17 x 9 leaves partial blocks at the right and bottom edges, and halved chroma has
             // to round up to 9 x 5.
             r.width = 17;
             r.height = 9;
             return r;
         }(),
         24},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string bytes = MakeJpeg(test.recipe);
        Page page = DecodeOne(bytes);
        EXPECT_EQ(page.bitsPerPixel, test.bitsPerPixel);
        // Compared with libjpeg's own decoding and not with the samples that went in, since JPEG
        // loses a little on the way; the match must be exact.
        EXPECT_TRUE(SamePixels(page, ReferenceDecode(bytes)));
        EXPECT_DOUBLE_EQ(page.xResolution, 300);
        EXPECT_FALSE(page.resolutionUnitless);
    }
}

TEST(JpegFiles, JfifDensityIsTheResolution) {
    const struct {
        uint8_t unit;
        uint16_t x, y;
        // Dots per centimetre are multiplied by 2.54: 100 becomes 254 and 50 becomes 127. Without
        // a unit, 2 to 1 stays as it is and is flagged, while 1 to 1 is read as no resolution, 0.
        double xDpi, yDpi;
        bool unitless;
    } cases[] = {
        {1, 600, 300, 600, 300, false},
        {2, 100, 50, 254, 127, false}, // dots per centimetre
        {0, 2, 1, 2, 1, true},         // an aspect only
        {0, 1, 1, 0, 0, false},        // JFIF's default says nothing
    };
    for (const auto& test : cases) {
        Recipe recipe;
        recipe.densityUnit = test.unit;
        recipe.xDensity = test.x;
        recipe.yDensity = test.y;
        Page page = DecodeOne(MakeJpeg(recipe));
        EXPECT_DOUBLE_EQ(page.xResolution, test.xDpi) << int(test.unit);
        EXPECT_DOUBLE_EQ(page.yResolution, test.yDpi) << int(test.unit);
        EXPECT_EQ(page.resolutionUnitless, test.unitless) << int(test.unit);
    }
}

TEST(JpegFiles, ProfileChunksAreJoinedInTheirNumberedOrder) {
    const Bytes profile = LargeProfile();
    Recipe whole;
    whole.profile = profile;
    EXPECT_EQ(DecodeOne(MakeJpeg(whole)).iccProfile, profile);
    // The same in three chunks stored out of order.
    auto part = [&profile](size_t index) {
        // Cuts the 150000 bytes into three equal parts, each small enough for one marker.
        return Bytes(profile.begin() + index * 50000, profile.begin() + (index + 1) * 50000);
    };
    Recipe reversed;
    // Stored as 3, 1, 2, so joining the chunks in file order would give a different profile.
    reversed.markers = {IccChunk(3, 3, part(2)), IccChunk(1, 3, part(0)), IccChunk(2, 3, part(1))};
    EXPECT_EQ(DecodeOne(MakeJpeg(reversed)).iccProfile, profile);
}

TEST(JpegFiles, ExifAndXmpMarkersAreRead) {
    Page source = SmoothPage(24);
    source.metadata.orientation = 6;
    // The count of 20 is the 19 characters of the date and the zero that ends them.
    source.metadata.exif = {
        {0x9003, 2, 20, Bytes({'2', '0', '2', '4', ':', '0', '1', ':', '0', '2',
                               ' ', '0', '3', ':', '0', '4', ':', '0', '5', 0})}};
    Recipe recipe;
    // Exif and XMP share the marker number APP1 and are told apart by the signature at the start
    // of their data.
    recipe.markers = {
        {JPEG_APP0 + 1, Prefixed("Exif\0", 6, ExifBlock(source.metadata, "test"))},
        {JPEG_APP0 + 1, Prefixed("http://ns.adobe.com/xap/1.0/", 29, Bytes({'<', 'x', '/', '>'}))}};
    Page page = DecodeOne(MakeJpeg(recipe));
    EXPECT_EQ(page.metadata.orientation, 6);
    // One entry, the date: the orientation is reported in its own field and must not turn up here
    // as well.
    ASSERT_EQ(page.metadata.exif.size(), 1u);
    EXPECT_EQ(page.metadata.exif[0].value, source.metadata.exif[0].value);
    EXPECT_EQ(AsString(page.metadata.xmp), "<x/>");
    // A directory of no entries, and an entry of no values, hold no bytes to copy.
    const Bytes emptyDirectory = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // After the 8-byte header that points to offset 8 comes a count of one entry, then its tag
    // 0x010e, type 2, a value count of 0, an unused value field and the zero that ends the chain
    // of directories.
    const Bytes emptyValue = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0e, 1, 2,
                              0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,    0, 0};
    for (const Bytes& block : {emptyDirectory, emptyValue}) {
        Recipe empty;
        empty.markers = {{JPEG_APP0 + 1, Prefixed("Exif\0", 6, block)}};
        EXPECT_TRUE(DecodeOne(MakeJpeg(empty)).metadata.exif.empty());
    }
}

TEST(JpegFiles, WrittenPagesKeepTheirPixelsNearlyAndTheirMetadataExactly) {
    const struct {
        const char* name;
        uint32_t bitsPerPixel;
        CodecOptions::Subsampling subsampling;
        int lumaSampling; // h * 10 + v
    } cases[] = {
        {"grey", 8, CodecOptions::Subsampling::Half, 11},
        {"RGB 4:2:0", 24, CodecOptions::Subsampling::Half, 22},
        {"RGB 4:2:2", 24, CodecOptions::Subsampling::HalfAcross, 21},
        {"RGB 4:4:4", 24, CodecOptions::Subsampling::Full, 11},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Page page = SmoothPage(test.bitsPerPixel);
        // The two resolutions differ, so swapping them on writing or reading would be noticed.
        page.xResolution = 300;
        page.yResolution = 150;
        // The profile goes with the page's colours, and the large one makes the writer split it
        // over several markers.
        page.iccProfile = test.bitsPerPixel == 8 ? GreyProfile() : LargeProfile();
        page.metadata.orientation = 3;
        page.metadata.xmp = {'<', 'x', '/', '>'};
        CodecOptions options;
        options.jpegQuality = 95;
        options.subsampling = test.subsampling;
        Bytes out;
        std::string why;
        ASSERT_TRUE(EncodeImage(ImageFormat::Jpeg, {page}, out, why, options)) << why;
        int sampling = 0;
        // Decoded by libjpeg directly, so the sampling is checked without relying on the reader
        // under test. Grey gives 11 even though Half is asked for, as it has no chroma to halve.
        Page reference = ReferenceDecode(AsString(out), &sampling);
        EXPECT_EQ(sampling, test.lumaSampling);
        Page back = DecodeOne(AsString(out));
        EXPECT_TRUE(SamePixels(back, reference));
        // At quality 95 the smooth samples may move by up to 12 levels from the original, while
        // the metadata checked below must be identical.
        EXPECT_LE(MaxDifference(back, page), 12);
        EXPECT_DOUBLE_EQ(back.xResolution, 300);
        EXPECT_DOUBLE_EQ(back.yResolution, 150);
        EXPECT_EQ(back.iccProfile, page.iccProfile);
        EXPECT_EQ(back.metadata.orientation, 3);
        EXPECT_EQ(back.metadata.xmp, page.metadata.xmp);
    }
}

TEST(JpegFiles, OnlyEightBitGreyAndRgbPagesAreWritten) {
    for (uint32_t depth : {1u, 16u, 48u}) {
        Bytes out;
        std::string why;
        EXPECT_FALSE(EncodeImage(ImageFormat::Jpeg, {RandomPage(8, 8, depth, 1)}, out, why));
        EXPECT_NE(why.find("JPEG holds only 8-bit grey and 24-bit RGB pages"), std::string::npos)
            << why;
        // The advice depends on the depth: a bilevel page has to become grey, while 16-bit samples
        // have to be reduced to 8 bits.
        EXPECT_NE(why.find(depth == 1 ? "--mode gray" : "--depth 8"), std::string::npos) << why;
    }
}

TEST(JpegFiles, DamagedAndUnsupportedFilesAreRefusedWithTheirCause) {
    const std::string good = MakeJpeg(Recipe());
    // The frame header's height and width, after its length and precision.
    std::string huge = good;
    // The five bytes skipped are the marker ff c0, two of length and one of precision. The four
    // that follow are height and width, and ea 60 is 60000.
    const size_t frame = huge.find("\xff\xc0") + 5;
    huge.replace(frame, 4, std::string("\xea\x60\xea\x60", 4));
    std::string corrupt = good;
    // Overwrites 100 bytes near the end, leaving the headers and the last 100 bytes as they were.
    for (size_t i = corrupt.size() - 200; i < corrupt.size() - 100; ++i)
        corrupt[i] = char(0xff);
    const Bytes profile = LargeProfile();
    Recipe missingChunk;
    // Numbered 1 of 3 with the other two absent, so the profile cannot be completed even though
    // the image itself is intact.
    missingChunk.markers = {IccChunk(1, 3, Bytes(profile.begin(), profile.begin() + 1000))};
    // For a file that ends early libjpeg gives just a warning and supplies an end marker itself,
    // so the truncated case needs the decoder to treat that warning as a failure.
    const struct {
        const char* name;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "corrupt JPEG: Premature end"},
        {"no image", good.substr(0, 20), "corrupt JPEG"},
        {"damaged data", corrupt, "corrupt JPEG"},
        {"header claiming 60000x60000", huge, "cannot hold the 60000x60000 pixels"},
        {"CMYK", MakeJpeg([] {
             Recipe r;
             r.input = JCS_CMYK;
             // Without the Adobe marker nothing says that the samples are inverted, so the message
             // differs from that of the next case.
             r.adobe = false;
             return r;
         }()),
         "CMYK JPEG is not supported"},
        {"Adobe CMYK", MakeJpeg([] {
             Recipe r;
             r.input = JCS_CMYK;
             return r;
         }()),
         "CMYK JPEG (Adobe, inverted) is not supported"},
        {"arithmetic coding", MakeJpeg([] {
             Recipe r;
             r.arithmetic = true;
             return r;
         }()),
         "arithmetic-coded JPEG is not supported"},
        {"a profile chunk missing", MakeJpeg(missingChunk), "corrupt JPEG"},
        {"501 scans", MakeJpeg([] {
             Recipe r;
             r.input = JCS_GRAYSCALE;
             // One scan more than the 500 that the reading test accepts.
             r.scans = 501;
             return r;
         }()),
         "corrupt JPEG: more than 500 scans"},
    };
    for (const auto& bad : cases) {
        std::vector<Page> pages;
        std::string why;
        EXPECT_FALSE(DecodeImage(Bytes(bad.bytes.begin(), bad.bytes.end()), pages, why))
            << bad.name;
        EXPECT_NE(why.find(bad.cause), std::string::npos) << bad.name << ": " << why;
    }
}

// The tests above call the codec directly; those on this class go through the tool's command line,
// with files and pipes.
class JpegCommandTest : public ToolTest {};

TEST_F(JpegCommandTest, ReadsAndWritesJpegByExtensionFormatAndPipe) {
    WriteFile(Path("scan.jpeg"), MakeJpeg(Recipe()));
    // Reads .jpeg and writes .jpg, so both spellings of the extension are used. Half of 40 gives
    // the width of 20 checked below, and 444 gives a luma sampling of 11.
    ToolResult result = Run({"scale", "scan.jpeg", "half.jpg", "--percent", "50", "--compression",
                             "jpeg:90", "--subsampling", "444"});
    ASSERT_EQ(result.status, 0) << result.err;
    int sampling = 0;
    Page half = ReferenceDecode(ReadFile(Path("half.jpg")), &sampling);
    EXPECT_EQ(half.width, 20u);
    EXPECT_EQ(sampling, 11);
    result = Run({"scale", "-", "-", "--percent", "100", "--format", "jpeg"}, MakeJpeg(Recipe()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(DecodeOne(result.out).width, 40u);
}

// What scanners give: SANE's test backend through scanimage, when they are installed.
TEST_F(JpegCommandTest, ReadsWhatScanimageWrites) {
    std::string scan;
    // popen starts a shell, so it can succeed even where scanimage is missing. That shows as empty
    // output, with the shell's complaint discarded, and leads to the skip below.
    if (FILE* pipe = popen("scanimage -d test --format=jpeg --mode Color 2>/dev/null", "r")) {
        char buffer[4096];
        // Appends by count and not as a C string, since JPEG data contains zero bytes.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            scan.append(buffer, got);
        pclose(pipe);
    }
    if (scan.empty())
        GTEST_SKIP() << "scanimage and SANE's test backend are not installed";
    ToolResult result = Run({"scale", "-", "scan.png", "--percent", "100"}, scan);
    ASSERT_EQ(result.status, 0) << result.err;
    // PNG loses nothing, so the tool's output must equal libjpeg's decoding of the same scan
    // exactly.
    EXPECT_TRUE(SamePixels(DecodeOne(ReadFile(Path("scan.png"))), ReferenceDecode(scan)));
}

TEST_F(JpegCommandTest, DeepAndBilevelPagesAreWrittenOnlyWhenConverted) {
    WriteFile(Path("deep.png"), Encode(ImageFormat::Png, {RandomPage(8, 8, 48, 1)}));
    WriteFile(Path("bilevel.png"), Encode(ImageFormat::Png, {RandomPage(8, 8, 1, 1)}));
    for (const char* input : {"deep.png", "bilevel.png"}) {
        // Refused with status 2, as a usage error, because an option can put it right; the runs
        // below succeed with --depth 8 and --mode gray.
        ToolResult refused = Run({"scale", input, "out.jpg", "--percent", "100"});
        EXPECT_EQ(refused.status, 2) << input;
        EXPECT_NE(refused.err.find("JPEG holds only"), std::string::npos) << refused.err;
        EXPECT_FALSE(Exists(Path("out.jpg")));
    }
    ToolResult deep = Run({"scale", "deep.png", "deep.jpg", "--percent", "100", "--depth", "8"});
    EXPECT_EQ(deep.status, 0) << deep.err;
    // 48 bits a pixel become 24: the depth of the samples is halved and the three colours stay.
    EXPECT_EQ(DecodeOne(ReadFile(Path("deep.jpg"))).bitsPerPixel, 24u);
    ToolResult bilevel =
        Run({"scale", "bilevel.png", "bilevel.jpg", "--percent", "100", "--mode", "gray"});
    EXPECT_EQ(bilevel.status, 0) << bilevel.err;
    EXPECT_EQ(DecodeOne(ReadFile(Path("bilevel.jpg"))).bitsPerPixel, 8u);
}

TEST_F(JpegCommandTest, ADamagedJpegFailsByNameAndWritesNothing) {
    std::string good = MakeJpeg(Recipe());
    WriteFile(Path("bad.jpg"), good.substr(0, good.size() / 2));
    ToolResult result = Run({"scale", "bad.jpg", "out.png", "--percent", "100"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.jpg: corrupt JPEG"), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(Path("out.png")));
}

TEST_F(JpegCommandTest, OptionsThatJpegOutputCannotTakeAreUsageErrors) {
    WriteFile(Path("in.jpg"), MakeJpeg(Recipe()));
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--compression", "lzw"}, "JPEG output takes only --compression jpeg[:QUALITY]"},
        {{"--compression-level", "5"}, "--compression-level is for PNG and TIFF output"},
        {{"--subsampling", "411"}, "--subsampling wants 420, 422 or 444"},
        {{"--depth", "12"}, "--depth wants 8 or 16"},
    };
    for (const auto& usage : cases) {
        // A command that is valid by itself, with a readable input, so the refusal can come from
        // the added options alone.
        std::vector<std::string> arguments = {"scale", "in.jpg", "out.jpg", "--percent", "100"};
        arguments.insert(arguments.end(), usage.arguments.begin(), usage.arguments.end());
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 2) << usage.message;
        EXPECT_NE(result.err.find(usage.message), std::string::npos) << result.err;
    }
    // The reverse case: an option that belongs to JPEG is refused when the output is PNG, even
    // though the input is a JPEG.
    ToolResult png =
        Run({"scale", "in.jpg", "out.png", "--percent", "100", "--subsampling", "444"});
    EXPECT_EQ(png.status, 2);
    EXPECT_NE(png.err.find("--subsampling is for JPEG output"), std::string::npos) << png.err;
}

} // namespace
