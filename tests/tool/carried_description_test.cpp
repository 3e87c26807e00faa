// What describes a page travels whole between PNG and TIFF: colour profiles as they are,
// the EXIF tree with eXIf's first directory as TIFF's main directory, PNG's colour chunks,
// the resolution's unit and PageName. A hostile EXIF tree is refused, never followed.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "image/exif_directory.h"
#include "image/software.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// Builds pages with profiles, EXIF entries and colour chunks, sends them through the codecs or the
// tool's scale command, and compares what comes back with what went in. Helper functions prepare
// the input: some fill metadata in memory, others lay out EXIF blocks or PNG chunks byte by byte,
// so that damage can be placed exactly. Results are decoded again, or read with libtiff or as raw
// PNG bytes where the stored form matters.
class CarriedDescriptionTest : public ToolTest {};

// A profile made by LittleCMS whose PCS illuminant Z is 0.82489, as some editors write
// it, where libpng's own check wants D50's 0.82491.
Bytes ProfileWithIlluminantOffD50() {
    Bytes profile = RgbProfile();
    // A profile header holds the illuminant's Z in bytes 76 to 79 as big-endian 16.16 fixed point.
    // 0.82489 * 65536 rounds to 54060, or 00 00 d3 2c, one unit below the d3 2d of D50.
    const uint32_t z = uint32_t(std::lround(0.82489 * 65536));
    for (int k = 0; k < 4; ++k)
        profile[76 + k] = uint8_t(z >> (24 - 8 * k));
    return profile;
}

TEST_F(CarriedDescriptionTest, AProfileIsEmbeddedAsItIsInPngAndTiff) {
    Page page = RandomPage(6, 4, 24, 1);
    page.iccProfile = ProfileWithIlluminantOffD50();
    // The codecs are called directly first, so a failure here lies in a codec and not in the
    // command. The comparison is byte for byte: a profile corrected to D50 on the way would fail.
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Tiff}) {
        const std::vector<Page> back = Decode(Encode(format, {page}));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].iccProfile, page.iccProfile) << FormatExtension(format);
    }
    // Through the tool, from TIFF, where such files used to fail.
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    const ToolResult result = Run({"scale", "in.tif", "out.png", "--percent", "100"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Decode(ReadFile(Path("out.png")))[0].iccProfile, page.iccProfile);
}

TEST_F(CarriedDescriptionTest, AProfileLibpngCannotUseIsReportedAndNothingWritten) {
    Page page = RandomPage(6, 4, 24, 1);
    page.iccProfile = RgbProfile();
    // A profile begins with its own size, big-endian. TIFF carries the false size along unread,
    // which is how it gets as far as the PNG encoder.
    const uint32_t claimed = uint32_t(page.iccProfile.size() + 64); // longer than it is
    for (int k = 0; k < 4; ++k)
        page.iccProfile[k] = uint8_t(claimed >> (24 - 8 * k));
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    // Taken after in.tif is written, so a difference later can only be something the failed run
    // left behind, such as part of out.png.
    const std::vector<std::string> before = Files();
    const ToolResult result = Run({"scale", "in.tif", "out.png", "--percent", "100"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("out.png: cannot encode PNG: its colour profile is refused"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Files(), before);
}

ExifEntry Entry(uint16_t tag, uint16_t type, uint32_t count, Bytes value) {
    return ExifEntry{tag, type, count, std::move(value)};
}

// Type 2 is EXIF's ASCII, whose count includes the closing zero byte: "N" becomes count 2 and the
// bytes 4e 00.
ExifEntry Ascii(uint16_t tag, const std::string& text) {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return Entry(tag, 2, uint32_t(value.size()), value);
}

// Copies the numbers as they lie in memory, so in the host's byte order. A rational is two
// uint32_t, numerator first: {1, 60} gives the eight bytes of 1/60, which count as one value.
template <typename T> Bytes Values(std::initializer_list<T> values) {
    Bytes bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TextEntry ExifText(const char* keyword, const char* text) {
    TextEntry entry;
    entry.kind = TextEntry::Kind::Exif;
    entry.keyword = keyword;
    entry.text = text;
    return entry;
}

// A camera's description: the first directory's text and tags, and all three directories.
Metadata CameraMetadata() {
    Metadata metadata;
    metadata.orientation = 6;
    metadata.text = {ExifText("Make", "Acme"),
                     ExifText("Model", "Cam 9"),
                     ExifText("Description", "a lake"),
                     ExifText("Author", "A. Person"),
                     ExifText("Copyright", "2026 A. Person"),
                     ExifText("Creation Time", "2026:12:24 10:30:00")};
    metadata.primary = {Ascii(316, "host"), Entry(18246, 3, 1, Values<uint16_t>({4}))};
    // These values cover both ways an entry is stored: the uint16_t fits the entry's own four-byte
    // slot, while the 8-byte rational and the 12-byte value must lie elsewhere in the file with an
    // offset to them.
    metadata.exif = {
        Entry(33434, 5, 1, Values<uint32_t>({1, 60})), Entry(34855, 3, 1, Values<uint16_t>({200})),
        Entry(37510, 7, 12, Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i', '!', 0})};
    metadata.gps = {Entry(0, 1, 4, Bytes{2, 3, 0, 0}), Ascii(1, "N"),
                    Entry(2, 5, 3, Values<uint32_t>({59, 1, 20, 1, 1234, 100}))};
    metadata.interoperability = {Ascii(1, "R98")};
    return metadata;
}

// Entries by tag, to compare directories whatever their order.
std::map<uint16_t, ExifEntry> ByTag(const std::vector<ExifEntry>& entries) {
    std::map<uint16_t, ExifEntry> map;
    for (const ExifEntry& entry : entries)
        map[entry.tag] = entry;
    return map;
}

bool SameEntries(const std::vector<ExifEntry>& a, const std::vector<ExifEntry>& b) {
    auto x = ByTag(a), y = ByTag(b);
    if (x.size() != y.size())
        return false;
    for (const auto& [tag, entry] : x) {
        // A tag that b lacks gets a default entry here, with no value bytes, so it differs from an
        // entry that has some. The maps are copies, so this adds nothing to the caller's lists.
        const ExifEntry& other = y[tag];
        if (entry.type != other.type || entry.count != other.count || entry.value != other.value)
            return false;
    }
    return true;
}

std::string TextOf(const Metadata& metadata, const std::string& keyword) {
    for (const TextEntry& entry : metadata.text)
        if (entry.keyword == keyword)
            return entry.text;
    return "";
}

// PNG to TIFF to PNG and TIFF to PNG to TIFF, through the tool: every tag is kept, the
// first directory's text becomes TIFF's tags, and Software names this tool.
TEST_F(CarriedDescriptionTest, TheExifTreeSurvivesEveryTripBetweenPngAndTiff) {
    Page page = RandomPage(12, 8, 24, 2);
    page.metadata = CameraMetadata();
    page.metadata.primary.push_back(Entry(282, 5, 1, Values<uint32_t>({72, 1}))); // XResolution
    const struct {
        ImageFormat first;
        const char *middle, *last;
    } trips[] = {{ImageFormat::Png, "mid.tif", "out.png"},
                 {ImageFormat::Tiff, "mid.png", "out.tif"}};
    // Made afresh, without the XResolution entry just added to the page, so a stale 72 carried
    // along would make the primary directories differ.
    const Metadata sent = CameraMetadata();
    for (const auto& trip : trips) {
        SCOPED_TRACE(trip.middle);
        // The name has no extension, so it gives the tool no hint of the format.
        WriteFile(Path("in"), Encode(trip.first, {page}));
        ASSERT_EQ(Run({"scale", "in", trip.middle, "--percent", "50"}).status, 0);
        ASSERT_EQ(Run({"scale", trip.middle, trip.last, "--percent", "200"}).status, 0);
        // Checking the middle file too shows which of the two conversions lost something.
        for (const char* name : {trip.middle, trip.last}) {
            SCOPED_TRACE(name);
            const Metadata back = Decode(ReadFile(Path(name)))[0].metadata;
            EXPECT_EQ(back.orientation, 6);
            for (const TextEntry& text : sent.text)
                EXPECT_EQ(TextOf(back, text.keyword), text.text) << text.keyword;
            EXPECT_EQ(TextOf(back, "Software"), SoftwareName());
            // The resolution follows the new image, not the old block.
            EXPECT_TRUE(SameEntries(back.primary, sent.primary));
            EXPECT_TRUE(SameEntries(back.exif, sent.exif));
            EXPECT_TRUE(SameEntries(back.gps, sent.gps));
            EXPECT_TRUE(SameEntries(back.interoperability, sent.interoperability));
        }
    }
    // libtiff finds them where TIFF keeps them (and warns of the tag it does not know).
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    // The first trip leaves mid.tif behind; the second writes only mid.png and out.tif.
    TIFF* tiff = TIFFOpen(Path("mid.tif").c_str(), "r");
    TIFFSetWarningHandler(warnings);
    ASSERT_NE(tiff, nullptr);
    // The string belongs to libtiff and lasts only while this directory is loaded, so it is
    // compared before the GPS directory is read.
    const char* make = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_MAKE, &make));
    EXPECT_STREQ(make, "Acme");
    // libtiff stores this offset as a 64-bit number even for classic TIFF, so a narrower variable
    // would be overrun.
    uint64_t gps = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps));
    // Replaces the current directory with the GPS one and its own set of tags. Without this step
    // the latitude reference, tag 1, would be looked up among the main directory's tags.
    ASSERT_TRUE(TIFFReadGPSDirectory(tiff, gps));
    const char* reference = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, GPSTAG_LATITUDEREF, &reference));
    EXPECT_STREQ(reference, "N");
    TIFFClose(tiff);
}

// A little-endian eXIf block of directories laid out by hand: each is at its offset, with
// raw entries {tag, type, count, value or offset}.
struct RawDirectory {
    uint32_t at;
    std::vector<std::array<uint32_t, 4>> entries;
};

// Writes header and tables without checking them, which is what lets directories overlap, loop or
// lie outside the block. The list must not be empty, as the header points at its first directory.
// Bytes not written stay zero, which also marks the end of the chain after a table.
Bytes Block(uint32_t size, const std::vector<RawDirectory>& directories) {
    Bytes block(size, 0);
    auto put = [&block](size_t at, uint32_t value, int bytes) {
        // Bytes beyond the block are dropped, so its size can cut a table short: two entries at
        // offset 8 run to 8 + 2 + 24 = 34, but a block of 20 ends inside the first.
        for (int k = 0; k < bytes && at + k < block.size(); ++k)
            block[at + k] = uint8_t(value >> (8 * k));
    };
    block[0] = block[1] = 'I';
    put(2, 42, 2);
    put(4, directories.front().at, 4);
    for (const RawDirectory& directory : directories) {
        put(directory.at, uint32_t(directory.entries.size()), 2);
        for (size_t i = 0; i < directory.entries.size(); ++i) {
            const auto& e = directory.entries[i];
            // The 2 skips the directory's entry count. Within each 12-byte entry the tag is at 0,
            // the type at 2, the count at 4 and the value or offset at 8.
            put(directory.at + 2 + 12 * i, e[0], 2);
            put(directory.at + 4 + 12 * i, e[1], 2);
            put(directory.at + 6 + 12 * i, e[2], 4);
            put(directory.at + 10 + 12 * i, e[3], 4);
        }
    }
    return block;
}

TEST(HostileExif, IsRefusedAndNeverFollowed) {
    // Tag 34665 points to the EXIF directory, 34853 to GPS and 40965 to interoperability, so the
    // first three cases loop or share a directory. The largest count needs 4 * (2^32 - 1) bytes:
    // in 32 bits that wraps to 0xfffffffc, and adding the offset 20 gives 16, which would seem to
    // fit into 64.
    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"the EXIF directory is the first", Block(64, {{8, {{34665, 4, 1, 8}}}})},
        {"interoperability points back",
         Block(96, {{8, {{34665, 4, 1, 30}}}, {30, {{40965, 4, 1, 30}}}})},
        {"GPS is the EXIF directory",
         Block(96, {{8, {{34665, 4, 1, 40}, {34853, 4, 1, 40}}}, {40, {{1, 2, 2, 0x4e}}}})},
        {"a value past the end", Block(64, {{8, {{270, 2, 100, 4000}}}})},
        {"a count of 2^32 - 1", Block(64, {{8, {{270, 4, 0xffffffff, 20}}}})},
        {"a directory past the end", Block(64, {{8, {{34665, 4, 1, 0x7ffffff0}}}})},
        {"entries past the end", Block(20, {{8, {{270, 2, 1, 0}, {271, 2, 1, 0}}}})},
        {"a first directory past the end", Block(16, {{0x40000000, {}}})},
    };
    for (const auto& c : cases) {
        Metadata metadata;
        EXPECT_FALSE(ReadExifBlock(c.block.data(), c.block.size(), metadata)) << c.name;
        // A refused block must add nothing to the caller's metadata, not even entries read before
        // the bad one was met.
        EXPECT_TRUE(metadata.text.empty() && metadata.exif.empty() && metadata.gps.empty() &&
                    metadata.primary.empty() && metadata.orientation == 0)
            << c.name;
    }
}

// An entry of no values has no bytes to place, in its slot or after the table.
TEST(ExifBlocks, AnEntryOfNoValuesIsWrittenAndReadBack) {
    Metadata metadata;
    // The higher tag is listed first on purpose: entries come back in ascending order, so the
    // empty one is expected at index 1.
    metadata.exif = {{0x9286, 7, 0, {}}, {0x9003, 2, 2, {'1', 0}}};
    const Bytes block = ExifBlock(metadata, "test");
    Metadata read;
    ASSERT_TRUE(ReadExifBlock(block.data(), block.size(), read));
    ASSERT_EQ(read.exif.size(), 2u);
    EXPECT_EQ(read.exif[1].tag, 0x9286);
    EXPECT_TRUE(read.exif[1].value.empty());
}

// A PNG of this tool's encoder with a chunk inserted after the header.
std::string PngWithChunk(const Page& page, const std::string& type, const std::string& data) {
    std::string png = Encode(ImageFormat::Png, {page});
    std::string chunk(4, '\0');
    // The length is big-endian and counts the data alone, not the type or the checksum.
    for (int k = 0; k < 4; ++k)
        chunk[k] = char(data.size() >> (24 - 8 * k));
    chunk += type + data;
    // The checksum covers type and data but not the length, hence the four bytes skipped and the
    // four added. It must be right, or the chunk would be faulted for its checksum and its
    // contents would go untested.
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(data.size() + 4)));
    for (int k = 0; k < 4; ++k)
        chunk += char(crc >> (24 - 8 * k));
    // The header chunk ends at byte 33: 8 of signature, then 4 of length, 4 of type, 13 of data
    // and 4 of checksum. Colour chunks must precede the image data, and here they do.
    return png.insert(33, chunk);
}

TEST_F(CarriedDescriptionTest, ADamagedEXifChunkIsLeftOutWithAWarning) {
    // The EXIF pointer leads back to its own directory at offset 8. The chunk around it is well
    // formed, so the warning can only come from the block.
    const Bytes loop = Block(64, {{8, {{34665, 4, 1, 8}}}});
    WriteFile(Path("in.png"),
              PngWithChunk(RandomPage(4, 4, 8, 3), "eXIf", std::string(loop.begin(), loop.end())));
    const ToolResult result = Run({"scale", "in.png", "out.tif", "--percent", "100"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("in.png: warning: left out a damaged eXIf chunk"), std::string::npos)
        << result.err;
    EXPECT_TRUE(Decode(ReadFile(Path("out.tif")))[0].metadata.exif.empty());
}

TEST_F(CarriedDescriptionTest, AProfileLibpngCannotUseInAPngIsLeftOutWithAWarning) {
    Bytes profile = RgbProfile();
    profile[3] ^= 0x40; // the header's length no longer matches
    // compressBound gives the most room zlib could need. compress2 then sets size to what it used,
    // and only that much goes into the chunk.
    std::vector<Bytef> packed(compressBound(uLong(profile.size())));
    uLongf size = uLongf(packed.size());
    compress2(packed.data(), &size, profile.data(), uLong(profile.size()), 9);
    // An iCCP chunk is a name, a zero byte, a compression method of 0 and the zlib data. The
    // explicit length 5 keeps both zeros, where a plain literal would end at the first.
    const std::string chunk =
        std::string("icc\0\0", 5) + std::string(packed.begin(), packed.begin() + long(size));
    WriteFile(Path("in.png"), PngWithChunk(RandomPage(4, 4, 24, 7), "iCCP", chunk));
    const ToolResult result = Run({"scale", "in.png", "out.png", "--percent", "100"});
    // A bad profile read from a PNG costs only the profile, while one arriving from TIFF stops the
    // PNG from being written.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("in.png: warning: left out a colour profile libpng cannot use"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(Decode(ReadFile(Path("out.png")))[0].iccProfile.empty());
}

// Gamma and points are in PNG's unit of 1/100000: 45455 is 1/2.2 and 31270 is 0.3127. A gamma of 0
// means no gAMA chunk, but a missing sRGB chunk needs -1, since 0 is a valid intent.
ColourDescription Colour(uint32_t gamma, bool chromaticities, int srgb, bool cicp) {
    ColourDescription colour;
    colour.gamma = gamma;
    if (chromaticities) {
        colour.hasChromaticities = true;
        const uint32_t points[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
        std::memcpy(colour.white, points, 8);
        std::memcpy(colour.red, points + 2, 8);
        std::memcpy(colour.green, points + 4, 8);
        std::memcpy(colour.blue, points + 6, 8);
    }
    colour.srgbIntent = srgb;
    if (cicp) {
        colour.hasCicp = true;
        const uint8_t codes[4] = {12, 13, 0, 1}; // Display P3
        std::memcpy(colour.cicp, codes, 4);
    }
    return colour;
}

// Points count only when both sides have them. The cICP codes are compared even with both flags
// off, so the two sides must hold the same bytes then too.
bool SameColour(const ColourDescription& a, const ColourDescription& b) {
    return a.gamma == b.gamma && a.hasChromaticities == b.hasChromaticities &&
           (!a.hasChromaticities ||
            (std::memcmp(a.white, b.white, 8) == 0 && std::memcmp(a.red, b.red, 8) == 0 &&
             std::memcmp(a.green, b.green, 8) == 0 && std::memcmp(a.blue, b.blue, 8) == 0)) &&
           a.srgbIntent == b.srgbIntent && a.hasCicp == b.hasCicp &&
           std::memcmp(a.cicp, b.cicp, 4) == 0;
}

// PNG to PNG keeps the chunks; PNG to TIFF tells what they say in TIFF's tags, unless a
// profile is embedded, which wins.
TEST_F(CarriedDescriptionTest, PngColourChunksAreKeptAndToldToTiff) {
    // The middles come from decoding 128/255 = 0.50196. With gamma 45455, 0.50196^2.2 * 65535 is
    // about 14386; by sRGB's curve, ((0.50196 + 0.055) / 1.055)^2.4 * 65535 is about 14146. The
    // sRGB case has a gAMA value as well yet expects 14146, so sRGB goes first. Transfer code 13
    // of cICP is that same curve.
    const struct {
        const char* name;
        ColourDescription colour;
        bool profile;
        float white[2];          // TIFF WhitePoint, 0 when none is written
        uint16_t transferMiddle; // TransferFunction at 128 of 255, 0 when none
    } cases[] = {
        {"gAMA alone", Colour(45455, false, -1, false), false, {0, 0}, 14386},
        {"gAMA and cHRM", Colour(45455, true, -1, false), false, {0.3127f, 0.329f}, 14386},
        {"sRGB", Colour(45455, true, 0, false), false, {0.3127f, 0.329f}, 14146},
        {"cICP", Colour(0, false, -1, true), false, {0.3127f, 0.329f}, 14146},
        {"an ICC profile wins", Colour(45455, true, -1, false), true, {0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = RandomPage(8, 2, 24, 4);
        page.metadata.colour = c.colour;
        if (c.profile)
            page.iccProfile = RgbProfile();
        WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
        ASSERT_EQ(Run({"scale", "in.png", "out.png", "--percent", "100"}).status, 0);
        // This holds for the ICC case too: between PNGs the colour chunks stay even beside a
        // profile.
        EXPECT_TRUE(SameColour(Decode(ReadFile(Path("out.png")))[0].metadata.colour, c.colour));
        ASSERT_EQ(Run({"scale", "in.png", "out.tif", "--percent", "100"}).status, 0);
        TIFF* tiff = TIFFOpen(Path("out.tif").c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        // libtiff returns pointers into its own memory, valid until TIFFClose, so nothing is freed
        // here and the checks come before closing.
        float* white = nullptr;
        const bool hasWhite = TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &white) != 0;
        EXPECT_EQ(hasWhite, c.white[0] != 0);
        if (hasWhite) {
            EXPECT_FLOAT_EQ(white[0], c.white[0]);
            EXPECT_FLOAT_EQ(white[1], c.white[1]);
        }
        // For three colour samples libtiff fills three pointers, so all must be passed although
        // only red is examined. At 8 bits a sample each curve has 256 entries, the last at 255.
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        const bool hasTransfer = TIFFGetField(tiff, TIFFTAG_TRANSFERFUNCTION, &red, &green, &blue);
        EXPECT_EQ(hasTransfer, c.transferMiddle != 0);
        if (hasTransfer) {
            EXPECT_NEAR(red[128], c.transferMiddle, 1);
            EXPECT_EQ(red[0], 0);
            EXPECT_EQ(red[255], 65535);
        }
        uint32_t size = 0;
        void* profile = nullptr;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &profile) != 0, c.profile);
        TIFFClose(tiff);
    }
}

TEST_F(CarriedDescriptionTest, AMalformedColourChunkIsRefusedNamingTheFile) {
    const Page page = RandomPage(4, 4, 24, 5);
    // Each chunk breaks one rule: gAMA is four bytes and not zero, cHRM is 32 bytes, an sRGB
    // intent runs from 0 to 3, and cICP's matrix code must be 0 because PNG holds RGB.
    const struct {
        const char* name;
        std::string type, data;
    } cases[] = {{"short-gama.png", "gAMA", std::string(3, '\1')},
                 {"zero-gama.png", "gAMA", std::string(4, '\0')},
                 {"short-chrm.png", "cHRM", std::string(31, '\1')},
                 {"intent-9.png", "sRGB", std::string(1, '\x09')},
                 {"cicp-matrix.png", "cICP", std::string("\x01\x0d\x01\x01", 4)}};
    for (const auto& c : cases)
        WriteFile(Path(c.name), PngWithChunk(page, c.type, c.data));
    // The inputs are all written by now, so one list serves every run: out.tif must not appear
    // after any of them.
    const std::vector<std::string> before = Files();
    for (const auto& c : cases) {
        const ToolResult result = Run({"scale", c.name, "out.tif", "--percent", "100"});
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.err.find(std::string(c.name) + ": corrupt PNG: a malformed " + c.type),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(CarriedDescriptionTest, CentimetresStayCentimetresAndPageNameIsKept) {
    Page page = RandomPage(10, 10, 8, 6);
    // The page holds pixels per inch, so the metric value is multiplied by 2.54 in double, giving
    // about 299.9994. Converting back and narrowing to float must yield the very same float, hence
    // the exact comparison below.
    page.xResolution = page.yResolution = 118.11f * 2.54;
    page.resolutionInCentimetres = true;
    page.metadata.pageName = "Invoice, page 1";
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    ASSERT_EQ(Run({"scale", "in.tif", "out.tif", "--percent", "100"}).status, 0);
    ASSERT_EQ(Run({"scale", "in.tif", "out.png", "--percent", "100"}).status, 0);
    TIFF* tiff = TIFFOpen(Path("out.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint16_t unit = 0;
    float x = 0;
    const char* name = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    EXPECT_EQ(x, 118.11f); // exactly
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PAGENAME, &name));
    EXPECT_STREQ(name, "Invoice, page 1");
    TIFFClose(tiff);
    const std::string png = ReadFile(Path("out.png"));
    // The data follows the four-letter type and starts with the horizontal pixels per metre, four
    // bytes big-endian. 118.11 per centimetre makes 11811 per metre.
    const size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    const uint32_t perMetre = uint32_t(uint8_t(png[phys + 4])) << 24 |
                              uint32_t(uint8_t(png[phys + 5])) << 16 |
                              uint32_t(uint8_t(png[phys + 6])) << 8 | uint8_t(png[phys + 7]);
    EXPECT_EQ(perMetre, 11811u);
}

} // namespace
