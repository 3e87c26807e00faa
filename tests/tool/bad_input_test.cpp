// Bad input to the tool, as a table: truncated and corrupt files of every format and
// depth, headers that claim enormous sizes, outputs that cannot be written. Each one exits
// 1 with a message naming the file, and leaves the folder (hives included) as it was.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "test_images.h"
#include "tool_runner.h"

namespace {

struct BadInput {
    std::string name;  // the file the message must name; written into the scratch folder
    std::string bytes; // its content; empty with `arguments` for outputs that cannot be written
    std::vector<std::string> arguments = {};
};

void PutBigEndian32(std::string& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(value >> (24 - 8 * k));
}

// A PNG whose header chunk claims width x height, with a checksum that matches the claim.
std::string PngClaiming(uint32_t width, uint32_t height) {
    std::string png = Encode(ImageFormat::Png, {RandomPage(8, 8, 24, 1)});
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    PutBigEndian32(png, 29,
                   uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

// Every file below the folder with its content, to show that a failure changed nothing.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    return files;
}

// A valid PNG with an sPLT chunk inserted after the header that claims `length` bytes
// and holds none of them.
std::string PngWithChunkClaiming(uint32_t length) {
    std::string png = Encode(ImageFormat::Png, {RandomPage(8, 8, 24, 1)});
    std::string chunk(8, '\0');
    PutBigEndian32(chunk, 0, length);
    chunk.replace(4, 4, "sPLT");
    return png.insert(33, chunk);
}

// Changes the first value of one tag of the first directory of a little-endian TIFF in
// place (the value must sit in the entry, as single values do).
std::string WithTag(std::string tiff, uint16_t tag, uint32_t value) {
    auto little = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k)
            v = v << 8 | uint8_t(tiff[at + k]);
        return v;
    };
    const size_t directory = little(4, 4);
    const uint32_t entries = little(directory, 2);
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t entry = directory + 2 + 12 * e;
        if (little(entry, 2) != tag)
            continue;
        const bool isShort = little(entry + 2, 2) == 3;
        for (int k = 0; k < (isShort ? 2 : 4); ++k)
            tiff[entry + 8 + k] = char(value >> (8 * k));
        return tiff;
    }
    ADD_FAILURE() << "no tag " << tag;
    return tiff;
}

std::string TiffWithTag(uint16_t tag, uint32_t value) {
    return WithTag(Encode(ImageFormat::Tiff, {RandomPage(8, 8, 8, 2)}), tag, value);
}

// A 16 x 16 grey TIFF stored as one 16 x 16 tile, as libtiff writes it.
std::string TiledTiff() {
    char name[] = "/tmp/imagenh-tiled-XXXXXX";
    const int file = ::mkstemp(name);
    ::close(file);
    TIFF* tiff = TIFFOpen(name, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<uint8_t> tile(256, 0x80);
    TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0);
    TIFFClose(tiff);
    std::ifstream written(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)),
                            std::istreambuf_iterator<char>());
    ::unlink(name);
    return bytes;
}

// A little-endian 8-bit grey TIFF of one strip whose header claims width x height,
// compressed with `compression`, holding only `data`: about 140 bytes.
std::string TiffClaiming(uint32_t width, uint32_t height, uint16_t compression,
                         const std::string& data) {
    const uint16_t tags[][3] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                {273, 4}, {277, 3}, {278, 4}, {279, 4}};
    const uint32_t values[] = {width, height, 8,      compression,          1,
                               0,     1,      height, uint32_t(data.size())};
    const size_t count = std::size(values), dataAt = 8 + 2 + 12 * count + 4;
    std::string tiff = std::string("II*\0\x08\0\0\0", 8);
    auto put = [&tiff](uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            tiff += char(value >> (8 * k));
    };
    put(uint32_t(count), 2);
    for (size_t i = 0; i < count; ++i) {
        put(tags[i][0], 2);
        put(tags[i][1], 2);
        put(1, 4);
        put(tags[i][0] == 273 ? uint32_t(dataAt) : values[i], 4);
    }
    put(0, 4);
    return tiff + data;
}

// What Deflate packs `bytes` zero bytes into.
std::string DeflatedZeros(size_t bytes) {
    std::vector<Bytef> out(compressBound(uLong(bytes)));
    uLongf size = uLongf(out.size());
    compress2(out.data(), &size, std::vector<Bytef>(bytes, 0).data(), uLong(bytes), 9);
    return std::string(out.begin(), out.begin() + std::ptrdiff_t(size));
}

std::vector<BadInput> BadFiles() {
    std::vector<BadInput> cases;
    const struct {
        ImageFormat format;
        const char* extension;
    } formats[] = {
        {ImageFormat::Png, "png"}, {ImageFormat::Tiff, "tif"}, {ImageFormat::Pnm, "pnm"}};
    // Every depth of every format cut at seven points: headers, directories, pixels.
    for (const auto& format : formats) {
        for (uint32_t depth : {1u, 8u, 16u, 24u, 48u}) {
            const std::string whole = Encode(format.format, {RandomPage(23, 17, depth, depth)});
            for (size_t eighth = 1; eighth < 8; ++eighth)
                cases.push_back({"cut" + std::to_string(eighth) + "-" + std::to_string(depth) +
                                     "." + format.extension,
                                 whole.substr(0, whole.size() * eighth / 8)});
        }
    }
    const std::string png = Encode(ImageFormat::Png, {RandomPage(23, 17, 24, 3)});
    std::string badChecksum = png;
    badChecksum[20] ^= 1;
    std::string badPixels = png;
    for (size_t k = 45; k < badPixels.size() - 20; ++k)
        badPixels[k] = char(0xA5);
    cases.push_back({"checksum.png", badChecksum});
    cases.push_back({"pixels.png", badPixels});
    cases.push_back({"signature-only.png", png.substr(0, 8)});
    cases.push_back({"empty-header.png", PngClaiming(0, 0)});
    cases.push_back({"huge.png", PngClaiming(100000, 100000)});
    cases.push_back({"enormous.png", PngClaiming(0x7FFFFFFF, 0x7FFFFFFF)});
    cases.push_back({"chunk-claims-2GiB.png", PngWithChunkClaiming(0x7D000000)});

    cases.push_back({"huge.tif", TiffWithTag(256, 0xFFFF) /* width */});
    cases.push_back({"huge-tile.tif", WithTag(WithTag(TiledTiff(), 322, 32768), 323, 32768)});
    cases.push_back({"tall.tif", TiffWithTag(257, 0x7FFFFFFF) /* height */});
    cases.push_back({"strip-beyond.tif", TiffWithTag(273, 0x7FFFFF00) /* strip offset */});
    cases.push_back({"odd-depth.tif", TiffWithTag(258, 5) /* bits per sample */});
    cases.push_back({"tiled-cut.tif", TiledTiff().substr(0, 200)});
    cases.push_back({"compression.tif", TiffWithTag(259, 0x7777)});
    std::string loop = Encode(ImageFormat::Tiff, {RandomPage(8, 8, 8, 4)});
    loop.replace(4, 4, std::string("\xF0\xFF\xFF\x7F", 4)); // directory far beyond the end
    cases.push_back({"directory-beyond.tif", loop});
    // 46000 x 46000 claimed by a few bytes of each compression's data.
    const struct {
        const char* name;
        uint16_t compression;
    } bombs[] = {{"none", COMPRESSION_NONE}, {"deflate", COMPRESSION_ADOBE_DEFLATE},
                 {"lzw", COMPRESSION_LZW},   {"packbits", COMPRESSION_PACKBITS},
                 {"jpeg", COMPRESSION_JPEG}, {"zstd", COMPRESSION_ZSTD}};
    for (const auto& bomb : bombs)
        cases.push_back({std::string("bomb-") + bomb.name + ".tif",
                         TiffClaiming(46000, 46000, bomb.compression, DeflatedZeros(4096))});

    cases.push_back({"huge.ppm", "P6\n100000 100000\n255\n"});
    cases.push_back({"overflow.pgm", "P5\n99999999999999999999 1\n255\n"});
    cases.push_back({"zero-width.pgm", "P5\n0 4\n255\n"});
    cases.push_back({"max-zero.pgm", "P5\n2 2\n0\n\0\0\0\0"});
    cases.push_back({"max-too-big.pgm", "P2\n2 1\n70000\n1 2\n"});
    cases.push_back({"sample-above-max.pgm", "P2\n2 1\n15\n1 16\n"});
    cases.push_back({"letters.ppm", "P3\n1 1\n255\n1 x 3\n"});
    cases.push_back({"short-plain.pbm", "P1\n4 2\n1010\n"});
    cases.push_back({"second-page-cut.pnm", "P5\n2 1\n255\n\1\2P5\n2 2\n255\n\1"});
    cases.push_back({"not-an-image.png", "GIF89a"});
    cases.push_back({"empty.tif", ""});
    return cases;
}

std::vector<BadInput> UnwritableOutputs() {
    return {
        {"missing/out.png", "", {"scale", "good.png", "missing/out.png", "--percent", "100"}},
        {"folder.png", "", {"scale", "good.png", "folder.png", "--percent", "100"}},
        {"good.png/out.png", "", {"scale", "good.png", "good.png/out.png", "--percent", "100"}},
    };
}

class BadInputTest : public ToolTest {};

TEST_F(BadInputTest, EachBadFileExitsOneNamingItAndLeavesNothing) {
    std::vector<BadInput> cases = BadFiles();
    for (const BadInput& bad : cases)
        WriteFile(Path(bad.name), bad.bytes);
    WriteFile(Path("good.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 8, 1)}));
    ASSERT_EQ(::system(("mkdir " + Path("folder.png")).c_str()), 0);
    for (BadInput& unwritable : UnwritableOutputs())
        cases.push_back(unwritable);

    const std::vector<std::string> before = Files();
    for (const BadInput& bad : cases) {
        std::vector<std::string> arguments = bad.arguments;
        if (arguments.empty())
            arguments = {"scale", bad.name, "out.tif", "--percent", "50"};
        const ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 1) << bad.name << ": " << result.err;
        EXPECT_NE(result.err.find(bad.name + ": "), std::string::npos) << result.err;
        EXPECT_EQ(Files(), before) << bad.name;
    }
    std::cout << "[ figures  ] bad inputs tried: " << cases.size() << "\n";
    RecordProperty("bad_inputs", int(cases.size()));
}

// Profiles that lie, hives that are not databases, .reg files that do not parse and
// outputs that cannot be written, through the commands that read them.
TEST_F(BadInputTest, BadProfilesHivesAndRegFilesExitOneNamingThemAndChangeNothing) {
    const std::string profile = AsString(ScannerProfile("K7X2"));
    std::string lies = profile;
    PutBigEndian32(lies, 0, 0x7FFFFFFF); // the header claims 2 GiB
    std::string shrinks = profile;
    PutBigEndian32(shrinks, 0, 64); // smaller than its own header
    std::string tags = profile;
    PutBigEndian32(tags, 128, 0x0FFFFFFF); // a tag table larger than the file
    WriteFile(Path("lies.icc"), lies);
    WriteFile(Path("shrinks.icc"), shrinks);
    WriteFile(Path("tags.icc"), tags);
    WriteFile(Path("cut.icc"), profile.substr(0, 100));
    WriteFile(Path("bad.reg"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel]\n\"a\"=dword:xyz\n");
    WriteFile(Path("good.reg"), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1."
                                "2\\Devices\\Dev]\n\"a\"=dword:00000001\n");
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(6, 6, 24, 1)}));
    ASSERT_EQ(Run({"settings", "import", "good.reg"}).status, 0);
    ASSERT_EQ(Run({"profiles", "list"}).status, 0); // makes the colour directory, as first use does
    WriteFile(Path("user.hive"), "this is not a database, and must stay as it is");
    WriteFile(Path("machine.hive"), std::string(4096, '\x5A'));

    const BadInput cases[] = {
        {"lies.icc", "", {"profiles", "show", "lies.icc"}},
        {"lies.icc", "", {"profiles", "install", "lies.icc"}},
        {"shrinks.icc", "", {"profiles", "install", "shrinks.icc"}},
        {"tags.icc", "", {"profiles", "show", "tags.icc"}},
        {"cut.icc", "", {"profiles", "install", "cut.icc"}},
        {"bad.reg", "", {"settings", "import", "bad.reg"}},
        // A hive is named by its root key, the name the user knows it by.
        {"HKEY_LOCAL_MACHINE", "", {"settings", "import", "good.reg"}},
        {"HKEY_LOCAL_MACHINE", "", {"settings", "list", "Dev"}},
        {"HKEY_CURRENT_USER", "", {"settings", "set", "Dev", "b", "sz", "x", "--user"}},
        {"HKEY_LOCAL_MACHINE", "", {"match", "in.png", "out.png", "--device", "Dev"}},
    };
    for (const BadInput& bad : cases) {
        const auto before = Snapshot(Path(""));
        const ToolResult result = Run(bad.arguments);
        EXPECT_EQ(result.status, 1) << bad.arguments[1] << " " << bad.name << ": " << result.err;
        EXPECT_NE(result.err.find(bad.name), std::string::npos) << result.err;
        EXPECT_TRUE(Snapshot(Path("")) == before) << bad.arguments[1] << " " << bad.name;
    }
    std::cout << "[ figures  ] bad profiles, hives and .reg files tried: " << std::size(cases)
              << "\n";
    RecordProperty("bad_profiles_hives_reg", int(std::size(cases)));
}

// Sizes a file claims are refused, or found missing, before a buffer of that size is made
// and filled: each reader, in a process of its own, stays below 256 MiB.
TEST(ClaimedSizes, AreCheckedBeforeAnyBufferOfThatSizeIsFilled) {
    const struct {
        std::string bytes;
        bool (*decode)(const Bytes&, std::vector<Page>&, std::string&, const CodecOptions&);
        const char* message;
    } cases[] = {
        {PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), DecodePng, "the image is too large"},
        {PngWithChunkClaiming(0x7D000000), DecodePng, "the file is truncated"},
        {WithTag(WithTag(TiledTiff(), 322, 32768), 323, 32768), DecodeTiff, ""}, // a 1 GiB tile
        {TiffClaiming(46000, 46000, COMPRESSION_ADOBE_DEFLATE, DeflatedZeros(4096)), DecodeTiff,
         "cannot hold the 46000x46000 pixels"},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<Page> pages;
            std::string why;
            const bool read =
                c.decode(Bytes(c.bytes.begin(), c.bytes.end()), pages, why, CodecOptions());
            rusage usage;
            ::getrusage(RUSAGE_SELF, &usage);
            const bool small = usage.ru_maxrss < 256 * 1024; // in KiB
            ::_exit(!read && small && why.find(c.message) != std::string::npos ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.message;
    }
}

// A file of 300 compressed text chunks, each of nearly 8 MB of text: the first two are
// kept, the others (and any text after them) left out with a warning, and reading stays
// small and quick.
std::string PngOfTextBombs(int chunks) {
    std::string png = Encode(ImageFormat::Png, {RandomPage(8, 8, 8, 1)});
    const std::string text = DeflatedZeros(7900000);
    std::string inserted;
    for (int i = 0; i < chunks; ++i) {
        std::string body = "Comment" + std::to_string(i) + std::string(2, '\0') + text;
        std::string chunk(4, '\0');
        PutBigEndian32(chunk, 0, uint32_t(body.size()));
        chunk += "zTXt" + body;
        chunk += std::string(4, '\0');
        PutBigEndian32(chunk, chunk.size() - 4,
                       uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                                      uInt(body.size() + 4))));
        inserted += chunk;
    }
    return png.insert(33, inserted);
}

TEST(TextChunks, AreCappedEachAndInAllWithAWarning) {
    const std::string png = PngOfTextBombs(300);
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<Page> pages;
        std::string why;
        const bool read = DecodePng(Bytes(png.begin(), png.end()), pages, why, CodecOptions());
        rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        const bool small = usage.ru_maxrss < 256 * 1024; // in KiB
        // The Software chunk of the encoder that made the file comes after the text is full.
        ::_exit(read && small && pages.size() == 1 && pages[0].metadata.text.size() == 2 &&
                        pages[0].warnings.size() == 1 &&
                        pages[0].warnings[0].find("left out 299 text chunk") != std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class TextChunkToolTest : public ToolTest {};

TEST_F(TextChunkToolTest, DroppedChunksAreNamedInAWarningAndTheImageWritten) {
    WriteFile(Path("bombs.png"), PngOfTextBombs(4));
    const ToolResult result = Run({"scale", "bombs.png", "out.png", "--percent", "100"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("bombs.png: warning: left out 3 text chunk"), std::string::npos)
        << result.err;
    ASSERT_TRUE(Exists(Path("out.png")));
    EXPECT_EQ(Decode(ReadFile(Path("out.png")))[0].metadata.text.size(), 3u); // with Software
}

} // namespace
