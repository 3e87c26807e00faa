// What the file says besides its pixels survives the tool: orientation, descriptive text,
// XMP, TIFF's EXIF directory, PNG text chunks and a resolution without a unit.
#include <gtest/gtest.h>

#include <algorithm>

#include <tiffio.h>

#include "image/software.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// Builds pages with known metadata, runs the scale command on them in a scratch folder and
// compares what comes out with what went in. Inputs come from Encode or, for the EXIF cases,
// straight from libtiff; results are read with Decode or with libtiff. Lists of text entries are
// compared by position, after the writer's own Software entry has been filtered out. Tests that
// cross formats run the command twice, with the first output as the second input. One test skips
// the command and goes through Encode and Decode alone.
TextEntry Text(const char* keyword, const char* text,
               TextEntry::Kind kind = TextEntry::Kind::Plain) {
    TextEntry entry;
    entry.kind = kind;
    entry.keyword = keyword;
    entry.text = text;
    return entry;
}

// The entries besides Software, which every writer sets to this tool's name.
std::vector<TextEntry> WithoutSoftware(std::vector<TextEntry> text) {
    // remove_if moves the kept entries forward in their old order and erase cuts off the tail. The
    // tests compare lists index by index, so that order matters.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](const TextEntry& entry) { return entry.keyword == "Software"; }),
               text.end());
    return text;
}

const char kXmp[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";

// Orientation 6 is the value libtiff calls ORIENTATION_RIGHTTOP. The entries carry PNG-style
// keywords, which the TIFF writer has to map to tags: Description to ImageDescription, Creation
// Time to DateTime. The date is already in TIFF's own form, and the Software entry is there to be
// replaced.
Metadata ScannerMetadata() {
    Metadata metadata;
    metadata.orientation = 6;
    metadata.text = {Text("Description", "Invoice 42"), Text("Make", "Acme"),
                     Text("Model", "Scan 9000"), Text("Software", "scan-app 1.0"),
                     Text("Creation Time", "2026:12:24 10:30:00")};
    // sizeof counts the terminating NUL of the array, which is not part of the packet.
    metadata.xmp.assign(kXmp, kXmp + sizeof kXmp - 1);
    return metadata;
}

// The string libtiff hands out belongs to the open handle, so it is copied here before the caller
// closes the file. A missing tag gives an empty string, which fails the comparison instead of
// crashing it.
std::string TiffText(TIFF* tiff, uint32_t tag) {
    const char* text = nullptr;
    return TIFFGetField(tiff, tag, &text) && text ? text : "";
}

class MetadataTest : public ToolTest {};

TEST_F(MetadataTest, TiffTagsAreCarriedThroughScaling) {
    Page page = RandomPage(20, 10, 24, 1);
    page.metadata = ScannerMetadata();
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    ToolResult result = Run({"scale", "in.tif", "out.tif", "--percent", "50"});
    ASSERT_EQ(result.status, 0) << result.err;

    // Read with libtiff itself, not the tool's reader.
    TIFF* tiff = TIFFOpen(Path("out.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint16_t orientation = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(TiffText(tiff, TIFFTAG_IMAGEDESCRIPTION), "Invoice 42");
    EXPECT_EQ(TiffText(tiff, TIFFTAG_MAKE), "Acme");
    EXPECT_EQ(TiffText(tiff, TIFFTAG_MODEL), "Scan 9000");
    EXPECT_EQ(TiffText(tiff, TIFFTAG_SOFTWARE), SoftwareName()); // not the input's
    EXPECT_EQ(TiffText(tiff, TIFFTAG_DATETIME), "2026:12:24 10:30:00");
    uint32_t size = 0;
    const char* xmp = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_XMLPACKET, &size, &xmp));
    EXPECT_EQ(std::string(xmp, size), kXmp);
    // The input is 20 by 10 and is halved to 10 by 5. Had the tool turned the pixels upright as
    // orientation 6 asks, the width would be 5.
    uint32_t width = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 10u); // the orientation is kept, not applied
    TIFFClose(tiff);
}

// An RGB page with an EXIF directory, made the way libtiff makes one: the page's directory
// first, the EXIF directory apart, then the page's directory pointed at it.
void WriteTiffWithExif(const std::string& path, const char* mode) {
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    uint8_t line[6] = {1, 2, 3, 4, 5, 6};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    // A placeholder: the real offset is known only after the EXIF directory has been written
    // below.
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, uint64_t(0));
    TIFFWriteScanline(tiff, line, 0, 0);
    TIFFWriteDirectory(tiff);
    // From here the handle's current directory is an empty EXIF one, so the page's pixels and tags
    // must already have been written, and the fields set next go to EXIF.
    TIFFCreateEXIFDirectory(tiff);
    TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, 1.0 / 60);
    uint16_t iso[] = {200};
    TIFFSetField(tiff, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2026:12:24 10:30:00");
    uint64_t offset = 0;
    TIFFWriteCustomDirectory(tiff, &offset);
    // Makes the page's directory current again. Without this the offset would be set on the EXIF
    // directory that has just been written.
    TIFFSetDirectory(tiff, 0);
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, offset);
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
}

// Directly, and through PNG's eXIf chunk, which then holds the orientation too.
TEST_F(MetadataTest, TheExifDirectoryOfATiffIsCarriedOver) {
    // "wl" and "wb" make libtiff write little-endian and big-endian files, so the EXIF values are
    // read in both byte orders, whichever the machine itself uses.
    const struct {
        const char* mode;
        const char* through;
    } cases[] = {{"wl", nullptr}, {"wb", nullptr}, {"wb", "mid.png"}};
    for (const auto& trip : cases) {
        SCOPED_TRACE(std::string(trip.mode) + (trip.through ? " through PNG" : ""));
        WriteTiffWithExif(Path("in.tif"), trip.mode);
        std::string from = "in.tif";
        if (trip.through) {
            ASSERT_EQ(Run({"scale", from, trip.through, "--percent", "100"}).status, 0);
            std::string png = ReadFile(Path(trip.through));
            size_t exif = png.find("eXIf");
            // A missing chunk fails here too: find then gives npos, the largest size_t, which is
            // not less than the position of IDAT.
            EXPECT_LT(exif, png.find("IDAT"));
            EXPECT_EQ(png.find("eXIf", exif + 1), std::string::npos); // once
            from = trip.through;
        }
        ToolResult result = Run({"scale", from, "out.tif", "--percent", "200"});
        ASSERT_EQ(result.status, 0) << result.err;
        TIFF* tiff = TIFFOpen(Path("out.tif").c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t orientation = 0;
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
        EXPECT_EQ(orientation, ORIENTATION_RIGHTTOP);
        uint64_t offset = 0;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset));
        // This replaces the handle's current directory with the EXIF one, so the page's
        // orientation had to be read before it. The TIFFGetField calls after it look up EXIF tags.
        ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, offset));
        float exposure = 0; // libtiff gives this rational as a float
        EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
        EXPECT_NEAR(exposure, 1.0 / 60, 1e-6);
        uint16_t count = 0;
        uint16_t* iso = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &count, &iso));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(iso[0], 200);
        EXPECT_EQ(TiffText(tiff, EXIFTAG_DATETIMEORIGINAL), "2026:12:24 10:30:00");
        TIFFClose(tiff);
    }
}

TEST_F(MetadataTest, ADamagedExifDirectoryIsDroppedAndTheImageKept) {
    WriteTiffWithExif(Path("in.tif"), "wl");
    TIFF* tiff = TIFFOpen(Path("in.tif").c_str(), "r+");
    // The offset, 1073741824, still fits the 32-bit field of a classic TIFF, so the tag itself is
    // well formed and just its target is missing.
    TIFFSetField(tiff, TIFFTAG_EXIFIFD, uint64_t(1) << 30); // beyond the end of the file
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
    ToolResult result = Run({"scale", "in.tif", "out.tif", "--percent", "100"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Decode(ReadFile(Path("out.tif")))[0].metadata.exif.empty());
}

TEST_F(MetadataTest, PngTextChunksKeepTheirKind) {
    Page page = RandomPage(8, 8, 8, 2);
    // The two escaped bytes are one letter in UTF-8. Language and translated keyword are set on
    // this entry alone, as PNG has room for them in its international text chunk and not in the
    // other two kinds.
    TextEntry international = Text("Title", "Sch\xc3\xa4tze", TextEntry::Kind::International);
    international.language = "de";
    international.translatedKeyword = "Titel";
    page.metadata.text = {Text("Comment", "plain"),
                          Text("Disclaimer", "compressed", TextEntry::Kind::Compressed),
                          international};
    page.metadata.xmp.assign(kXmp, kXmp + sizeof kXmp - 1);
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
    ToolResult result = Run({"scale", "in.png", "out.png", "--percent", "200"});
    ASSERT_EQ(result.status, 0) << result.err;
    Metadata back = Decode(ReadFile(Path("out.png")))[0].metadata;
    back.text = WithoutSoftware(back.text);
    ASSERT_EQ(back.text.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.text[i].kind, page.metadata.text[i].kind) << i;
        EXPECT_EQ(back.text[i].keyword, page.metadata.text[i].keyword) << i;
        EXPECT_EQ(back.text[i].text, page.metadata.text[i].text) << i;
    }
    EXPECT_EQ(back.text[2].language, "de");
    EXPECT_EQ(back.text[2].translatedKeyword, "Titel");
    EXPECT_EQ(AsString(back.xmp), kXmp);
}

TEST_F(MetadataTest, DescriptiveTextAndXmpSurviveAChangeOfFormat) {
    Page page = RandomPage(8, 8, 24, 3);
    page.metadata = ScannerMetadata();
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    ASSERT_EQ(Run({"scale", "in.tif", "mid.png", "--percent", "100"}).status, 0);
    ASSERT_EQ(Run({"scale", "mid.png", "out.tif", "--percent", "100"}).status, 0);
    Metadata back = Decode(ReadFile(Path("out.tif")))[0].metadata;
    const std::vector<TextEntry> sent = WithoutSoftware(page.metadata.text);
    const std::vector<TextEntry> received = WithoutSoftware(back.text);
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].keyword, sent[i].keyword);
        EXPECT_EQ(received[i].text, sent[i].text);
    }
    // Five entries went in, four of them besides Software, so five must come back. Two runs that
    // each added their name without removing the earlier one would give more.
    EXPECT_EQ(back.text.size(), sent.size() + 1); // Software, naming this tool
    EXPECT_EQ(AsString(back.xmp), kXmp);
}

TEST_F(MetadataTest, OnlyADateInTiffFormBecomesTheDateTimeTag) {
    Page page = RandomPage(4, 4, 8, 4);
    page.metadata.text = {Text("Creation Time", "Thu, 24 Dec 2026 10:30:00 GMT")};
    // The TIFF form would be "2026:12:24 10:30:00". A date in another form is dropped, not moved
    // to a different tag, so no entry is left once Software is taken out.
    Metadata back = Decode(Encode(ImageFormat::Tiff, {page}))[0].metadata;
    EXPECT_TRUE(WithoutSoftware(back.text).empty());
}

TEST_F(MetadataTest, AResolutionWithoutAUnitKeepsTheAspectThroughScaling) {
    for (const char* name : {"in.tif", "in.png"}) {
        Page page = RandomPage(40, 20, 8, 5);
        // With twice as many pixels per length across as down, 40 by 20 pixels describe a square:
        // 40 / 2 = 20 and 20 / 1 = 20. Scaled to 20 by 20 it stays square only if the horizontal
        // resolution is halved as well.
        page.xResolution = 2;
        page.yResolution = 1;
        page.resolutionUnitless = true;
        ImageFormat format;
        ASSERT_TRUE(FormatFromPath(name, format));
        WriteFile(Path(name), Encode(format, {page}));
        for (const char* out : {"out.tif", "out.png"}) {
            ToolResult result = Run({"scale", name, out, "--size", "20x20"});
            ASSERT_EQ(result.status, 0) << result.err;
            Page back = Decode(ReadFile(Path(out)))[0];
            EXPECT_TRUE(back.resolutionUnitless) << name << " to " << out;
            ASSERT_GT(back.yResolution, 0) << name << " to " << out;
            // Half as many columns, as many rows: the pixels' aspect goes from 2:1 to 1:1.
            EXPECT_DOUBLE_EQ(back.xResolution / back.yResolution, 1.0) << name << " to " << out;
        }
    }
}

} // namespace
