// imagenh match and process: a demo device set up as a driver installer would, matched
// output equal to what the library gives the same pixels, the destination profile
// embedded, and each failure explained in the user's terms with no output left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "imagenh.h"
#include "recording_image.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// The ProductId spells the model signature backwards: "VN5Q" here is the signature "Q5NV" that the
// scanner profiles below carry and that the tool's messages show. Change one and the other must
// follow, or no source profile is found for Demo.
const char kDeviceFile[] = "REGEDIT4\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\n"
                           "\"ProductId\"=\"VN5Q\"\n";

// Tests that compare pixels get their expected result by calling the library in this process,
// while the tool is started through Run. Both must therefore read the same registry files and
// colour directory, which SetUp arranges.
class MatchCommandTest : public ToolTest {
  protected:
    // The last argument of 1 makes setenv replace a value that is already there, so a path left by
    // an earlier test in the same process does not survive into this one.
    void SetUp() override {
        ToolTest::SetUp();
        // The library, called from the test itself, sees the same registry and profiles.
        ::setenv("IMAGENH_MACHINE_HIVE", Path("machine.hive").c_str(), 1);
        ::setenv("IMAGENH_USER_HIVE", Path("user.hive").c_str(), 1);
        ::setenv("IMAGENH_COLOR_DIR", ColorDir().c_str(), 1);
    }

    // Gives the device a key and a source profile, and leaves the destination to the default, as
    // nothing is associated. ASSERT_EQ needs a function that returns void, and a failed one ends
    // this helper, not the test that called it.
    void SetUpDevice() {
        WriteFile(Path("device.reg"), kDeviceFile);
        // The four letters are the profile's model signature, the ProductId above read from its
        // last letter to its first.
        WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
        ASSERT_EQ(Run({"settings", "import", "device.reg"}).status, 0);
        ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
    }

    // What the library makes of a page's pixels, line by line, for the demo device.
    static Page MatchedByTheLibrary(Page page) {
        // The page came by value, so it is translated in place and returned while the caller's
        // copy keeps its pixels. EXPECT is used throughout because the fatal ASSERT macros cannot
        // stand in a function that returns a value.
        CICMFunction* icm = nullptr;
        CreateICMObj(&icm);
        // The first argument is the registry key under Devices, the second the device name that
        // profiles are associated with. No test associates a profile with the name "Demo", so the
        // destination here is the default sRGB profile.
        EXPECT_EQ(icm->Initialize("Demo", "Demo"), 0);
        EXPECT_EQ(icm->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
                  0);
        // The null second argument means there is no separate output: the line is overwritten. The
        // size counts samples, not pixels or bytes: a line of 9 pixels passes 27 at both 24 and 48
        // bits, and the depth goes along as its own argument. Pages must therefore be RGB.
        for (uint32_t y = 0; y < page.height; ++y)
            EXPECT_EQ(icm->TranslatePixels(page.Line(y), nullptr, page.width * 3,
                                           LONG(page.bitsPerPixel)),
                      0);
        DeleteICMObj(icm);
        return page;
    }
};

TEST_F(MatchCommandTest, RgbPagesOfEveryFormatGetWhatTheLibraryGivesAndTheProfile) {
    SetUpDevice();
    const struct {
        ImageFormat format;
        const char* extension;
        // False for PPM, which has no place for an ICC profile, so only its pixels can be checked.
        bool embeds;
    } formats[] = {{ImageFormat::Png, ".png", true},
                   {ImageFormat::Tiff, ".tif", true},
                   {ImageFormat::Ppm, ".ppm", false}};
    std::string srgb = ReadFile(ColorDir() + "/sRGB Color Space Profile.icm");
    for (const auto& format : formats) {
        // Three samples of 8 bits, then three of 16, so each format goes through both sample
        // sizes.
        for (uint32_t depth : {24u, 48u}) {
            SCOPED_TRACE(std::string(format.extension) + " " + std::to_string(depth));
            Page page = RandomPage(9, 4, depth, depth);
            std::string in = std::string("in") + format.extension,
                        out = std::string("out") + format.extension;
            WriteFile(Path(in), Encode(format.format, {page}));
            ToolResult result = Run({"match", in, out, "--device", "Demo"});
            ASSERT_EQ(result.status, 0) << result.err;
            Page back = Decode(ReadFile(Path(out)))[0];
            Page expected = MatchedByTheLibrary(page);
            // Without this check a tool and a library that both left the pixels alone would agree
            // with each other and pass.
            EXPECT_FALSE(SamePixels(back, page));
            EXPECT_TRUE(SamePixels(back, expected));
            if (format.embeds) {
                EXPECT_EQ(AsString(back.iccProfile), srgb);
            }
        }
    }
}

TEST_F(MatchCommandTest, AnEmbeddedProfileIsIgnoredAndSaidSoUnderVerbose) {
    SetUpDevice();
    // The test looks for this exact wording in the tool's error output, so a change to the message
    // has to be made here too.
    const std::string note = "its own embedded profile ignored, as a driver ignores it";
    // The note needs both conditions, an embedded profile and -v. Each of the last two cases takes
    // one of them away and expects silence.
    const struct {
        const char* name;
        bool embedded;
        bool verbose;
        bool noted;
    } cases[] = {
        {"embedded, -v", true, true, true},
        {"embedded, no -v", true, false, false},
        {"none, -v", false, true, false},
    };
    Page plain = RandomPage(9, 4, 24, 7);
    for (const auto& c : cases) {
        // A fresh copy for each case: a profile embedded in one case must not be carried into the
        // next.
        Page page = plain;
        if (c.embedded) {
            // The copy that SetUpDevice installed serves as the embedded profile, so what is
            // embedded is a real profile and not filler bytes that might be rejected for another
            // reason.
            std::string other = ReadFile(ColorDir() + "/scanner.icc");
            page.iccProfile.assign(other.begin(), other.end());
        }
        WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
        std::vector<std::string> arguments = {"match",    "in.png", "out.png",
                                              "--device", "Demo",   "--force"};
        if (c.verbose)
            arguments.push_back("-v");
        ToolResult result = Run(arguments);
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        // Comparing the two truth values catches a note printed where none belongs as well as one
        // that is missing.
        EXPECT_EQ(result.err.find(note) != std::string::npos, c.noted)
            << c.name << ": " << result.err;
        // The pixels are those of the same page without a profile.
        EXPECT_TRUE(SamePixels(Decode(ReadFile(Path("out.png")))[0], MatchedByTheLibrary(plain)))
            << c.name;
    }
}

// Pages without colour are not an error for match: the run succeeds, says under -v that they were
// left alone, and writes their pixels as they were read.
TEST_F(MatchCommandTest, GreyAndBilevelPagesAreWrittenUnchanged) {
    SetUpDevice();
    // One page each of 1, 8 and 16 bits per pixel, all in one TIFF, so the rule is also shown to
    // hold page by page within a file.
    std::vector<Page> pages = {RandomPage(9, 4, 1, 1), RandomPage(9, 4, 8, 2),
                               RandomPage(9, 4, 16, 3)};
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, pages));
    ToolResult result = Run({"match", "in.tif", "out.tif", "--device", "Demo", "-v"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("left as it is"), std::string::npos) << result.err;
    std::vector<Page> back = Decode(ReadFile(Path("out.tif")));
    // Fatal, because the loop below indexes three pages and would read past the end of a shorter
    // vector.
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SamePixels(back[i], pages[i]));
}

// The expected page is built in the order the tool must follow: the library scales first, then
// matches the scaled pixels. Matching before scaling could give other values, as scaling mixes
// neighbouring pixels.
TEST_F(MatchCommandTest, ProcessScalesThenMatches) {
    SetUpDevice();
    Page page = RandomPage(40, 30, 24, 5);
    // The page states the resolution that --dpi names as its starting point. Going from 300 to 150
    // halves each side, so 40x30 becomes 20x15.
    page.xResolution = page.yResolution = 300;
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page}));
    ToolResult result =
        Run({"process", "in.png", "out.png", "--dpi", "300:150", "--device", "Demo", "-v"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("40x30 24-bit RGB at 300 dpi scaled to 20x15 24-bit RGB at 150 dpi, "
                              "matched from scanner.icc to sRGB Color Space Profile.icm"),
              std::string::npos)
        << result.err;
    // The library scales through an image object and not a plain buffer. After Scale, the object's
    // Data holds the 20x15 result.
    RecordingImage record(40, 30, 24, page.pixels);
    CSImageEnhance* enhance = nullptr;
    CreateImgEnhObj(&enhance);
    ASSERT_EQ(enhance->Scale(&record, 20, 15), 0);
    DeleteImgEnhObj(enhance);
    Page scaled = page;
    // The size must be set before the pixels are copied: Stride() has to give the length of a 20
    // pixel line, or the copy would take the wrong number of bytes from Data.
    scaled.width = 20;
    scaled.height = 15;
    scaled.pixels.assign(record.Data, record.Data + size_t(scaled.Stride()) * 15);
    Page back = Decode(ReadFile(Path("out.png")))[0];
    EXPECT_TRUE(SamePixels(back, MatchedByTheLibrary(scaled)));
    // The output also has to state its new resolution, not the 300 dpi it inherited from the
    // input.
    EXPECT_EQ(back.xResolution, 150);
}

TEST_F(MatchCommandTest, ABatchOnSeveralThreadsMatchesEachImageAsAloneWouldDo) {
    SetUpDevice();
    // The directory given to -o is made before the run, so the test does not depend on the tool
    // creating it.
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0777), 0);
    std::vector<std::string> arguments = {"process", "--percent", "50", "--device", "Demo",
                                          "-j",      "3",         "-o", "out"};
    std::vector<Page> pages;
    for (int i = 0; i < 5; ++i) {
        // The depths alternate as 24, 48, 24, 48, 24, so with three threads images of different
        // sample sizes are in work side by side. State shared between them would show up as a
        // difference below.
        pages.push_back(RandomPage(16, 8, i % 2 ? 48 : 24, i));
        std::string name = "in" + std::to_string(i) + ".tif";
        WriteFile(Path(name), Encode(ImageFormat::Tiff, {pages.back()}));
        arguments.push_back(name);
    }
    ToolResult batch = Run(arguments);
    ASSERT_EQ(batch.status, 0) << batch.err;
    for (int i = 0; i < 5; ++i) {
        std::string name = "in" + std::to_string(i) + ".tif";
        ASSERT_EQ(Run({"process", name, "alone.tif", "--percent", "50", "--device", "Demo"}).status,
                  0);
        // Whole files are compared, not decoded pixels, so the profile, the resolution and the
        // encoding must agree too. Each output in the folder keeps the name of its input.
        EXPECT_EQ(ReadFile(Path("out/" + name)), ReadFile(Path("alone.tif"))) << name;
    }
}

TEST_F(MatchCommandTest, AnAssociatedScannerProfileIsTheDestination) {
    SetUpDevice();
    // This profile's signature is not the device's, so it cannot be chosen as the source. It can
    // come into use through the association alone.
    WriteFile(Path("destination.icc"), AsString(ScannerProfile("DEST")));
    ASSERT_EQ(Run({"profiles", "install", "destination.icc"}).status, 0);
    ASSERT_EQ(Run({"profiles", "associate", "Demo Scanner", "destination.icc"}).status, 0);
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    // --device picks the registry key, and --name the device name whose associations are looked
    // up. The two need not be equal.
    ToolResult result =
        Run({"match", "in.png", "out.png", "--device", "Demo", "--name", "Demo Scanner"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The embedded profile reveals which destination was used: it must be the associated file byte
    // for byte.
    EXPECT_EQ(AsString(Decode(ReadFile(Path("out.png")))[0].iccProfile),
              ReadFile(Path("destination.icc")));
    // With the association removed, the same command must fall back to the default, although
    // destination.icc is still installed. Being installed does not make a profile the destination.
    ASSERT_EQ(Run({"profiles", "dissociate", "Demo Scanner", "destination.icc"}).status, 0);
    ASSERT_EQ(
        Run({"match", "in.png", "out.png", "--device", "Demo", "--name", "Demo Scanner"}).status,
        0);
    EXPECT_EQ(AsString(Decode(ReadFile(Path("out.png")))[0].iccProfile),
              ReadFile(ColorDir() + "/sRGB Color Space Profile.icm"));
}

// An associated profile whose file is gone is passed over, as the library does; match
// says so naming the file, and the device's list shows it as missing.
TEST_F(MatchCommandTest, AnAssociatedProfileThatIsGoneIsNamed) {
    SetUpDevice();
    WriteFile(Path("destination.icc"), AsString(ScannerProfile("DEST")));
    ASSERT_EQ(Run({"profiles", "install", "destination.icc"}).status, 0);
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    // The file is written straight into the colour directory in the loop below, so it can be
    // deleted and put back at will.
    const std::string gone = ColorDir() + "/gone.icc";
    const std::string srgb = ReadFile(ColorDir() + "/sRGB Color Space Profile.icm");
    // With nothing usable associated, the default takes over. With a usable profile behind the
    // missing one, that one is taken. The footer of the list has to tell the two situations apart.
    const struct {
        const char* name;
        std::vector<std::string> associated; // in order
        std::string destination;             // the profile the output embeds
        std::string footer;                  // of the device's list
    } cases[] = {
        {"only the gone one",
         {"gone.icc"},
         srgb,
         "(none of them is there: matching uses sRGB Color Space Profile.icm for device "
         "'Dev')"},
        {"the gone one first",
         {"gone.icc", "destination.icc"},
         ReadFile(Path("destination.icc")),
         "(matching uses the first that is there as the destination of device 'Dev')"},
    };
    for (const auto& c : cases) {
        // Associated while it is there, then gone.
        WriteFile(gone, AsString(ScannerProfile("GONE")));
        // The order of these calls is the order of the associations: gone.icc takes the first
        // place in both cases, which the list below shows as number 1.
        for (const std::string& name : c.associated)
            ASSERT_EQ(Run({"profiles", "associate", "Dev", name}).status, 0) << c.name;
        ASSERT_EQ(std::remove(gone.c_str()), 0);

        ToolResult result =
            Run({"match", "in.png", "out.png", "--device", "Demo", "--name", "Dev", "--force"});
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("warning"), std::string::npos) << c.name << ": " << result.err;
        // A missing associated profile is a warning and not a failure, so the status is 0 while
        // the message still gives the device, the file name and the full path.
        EXPECT_NE(result.err.find("'gone.icc' associated with device 'Dev' is passed over: " +
                                  gone + " is missing"),
                  std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(AsString(Decode(ReadFile(Path("out.png")))[0].iccProfile), c.destination)
            << c.name;
        ToolResult list = Run({"profiles", "list", "--device", "Dev"});
        ASSERT_EQ(list.status, 0) << c.name << ": " << list.err;
        EXPECT_NE(list.out.find("1   gone.icc"), std::string::npos) << c.name << ": " << list.out;
        EXPECT_NE(list.out.find("(" + gone + " is missing)"), std::string::npos)
            << c.name << ": " << list.out;
        EXPECT_NE(list.out.find(c.footer), std::string::npos) << c.name << ": " << list.out;

        // The file is put back and the associations are removed, so the next case starts from a
        // device with none and its own order decides which profile is first.
        WriteFile(gone, AsString(ScannerProfile("GONE")));
        for (const std::string& name : c.associated)
            ASSERT_EQ(Run({"profiles", "dissociate", "Dev", name}).status, 0) << c.name;
    }
}

// Device keys and names are registry text (Windows-1252): a key imported from a REGEDIT4
// file and a name associated on the command line are found by the same UTF-8 arguments.
TEST_F(MatchCommandTest, DeviceKeysAndNamesBeyondAsciiAreTheSettingsOnes) {
    WriteFile(Path("device.reg"),
              "REGEDIT4\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Sc\xe4nner]\n"
              "\"ProductId\"=\"VN5Q\"\n");
    WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
    WriteFile(Path("destination.icc"), AsString(ScannerProfile("DEST")));
    ASSERT_EQ(Run({"settings", "import", "device.reg"}).status, 0);
    ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
    ASSERT_EQ(Run({"profiles", "install", "destination.icc"}).status, 0);
    // The euro sign is the one byte 0x80 in Windows-1252 but three bytes in UTF-8, so this name is
    // found again only if both commands convert it alike.
    ASSERT_EQ(Run({"profiles", "associate", "Sc\u00e4nner \u20ac", "destination.icc"}).status, 0);
    ToolResult listed = Run({"profiles", "list", "--device", "Sc\u00e4nner \u20ac"});
    EXPECT_NE(listed.out.find("destination.icc"), std::string::npos) << listed.out;
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    ToolResult result = Run({"match", "in.png", "out.png", "--device", "Sc\u00e4nner", "--name",
                             "Sc\u00e4nner \u20ac"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(AsString(Decode(ReadFile(Path("out.png")))[0].iccProfile),
              ReadFile(Path("destination.icc")));
    // The key in the message must come back as UTF-8, as it was typed, and not as the registry's
    // bytes.
    ToolResult missing = Run({"match", "in.png", "out2.png", "--device", "Sc\u00e4nnerX"});
    EXPECT_NE(missing.err.find("Devices\\Sc\u00e4nnerX"), std::string::npos) << missing.err;
    EXPECT_EQ(Run({"match", "in.png", "out2.png", "--device", "Sc\u0101nner"}).status, 2);
}

TEST_F(MatchCommandTest, EachFailureIsExplainedAndLeavesNoOutput) {
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    // The cases run in this order on one registry and one colour directory, and what a step sets
    // up stays for the next. The first needs a registry without the device, and the second and
    // third need a colour directory without scanner.icc, so moving a case can break it.
    const struct {
        const char* step; // what is set up before the run
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"",
         {"match", "in.png", "out.png", "--device", "Nope"},
         "in.png: device settings not found at "
         "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Nope"},
        {"device",
         {"match", "in.png", "out.png", "--device", "Demo"},
         "carries the device's model signature 'Q5NV'"},
        {"signature",
         {"match", "in.png", "out.png", "--device", "Demo"},
         "carries the device's model signature 'ABCD'"},
        {"unusable default",
         {"match", "in.png", "out.png", "--device", "Demo"},
         "destination profile"},
        {"", {"match", "in.png", "out.png"}, "needs --device KEY"},
    };
    for (const auto& failure : cases) {
        std::string step = failure.step;
        // Importing the same file again in later cases writes the same ProductId over itself.
        if (step == "device" || step == "signature" || step == "unusable default") {
            WriteFile(Path("device.reg"), kDeviceFile);
            ASSERT_EQ(Run({"settings", "import", "device.reg"}).status, 0);
        }
        if (step == "signature") {
            // The bytes 41 42 43 44 are "ABCD" in ASCII. This value wins over the ProductId, which
            // is still there, and it is read in its own order, not backwards.
            ASSERT_EQ(Run({"settings", "set", "Demo", "Tintwell", "binary", "41424344"}).status, 0);
        }
        if (step == "unusable default") {
            WriteFile(Path("scanner.icc"), AsString(ScannerProfile("Q5NV")));
            // Without this value the ProductId counts again, so scanner.icc is a valid source and
            // the destination is all that can fail.
            ASSERT_EQ(Run({"settings", "delete", "Demo", "Tintwell"}).status, 0);
            ASSERT_EQ(Run({"profiles", "install", "scanner.icc"}).status, 0);
            // A missing default would be written again; a folder in its place stays.
            std::string defaultProfile = ColorDir() + "/sRGB Color Space Profile.icm";
            // The file has to go first, since mkdir fails where something of that name exists.
            ASSERT_EQ(std::remove(defaultProfile.c_str()), 0);
            ASSERT_EQ(::mkdir(defaultProfile.c_str(), 0777), 0);
        }
        // Taken after the set-up, so files made by the steps above do not count as something the
        // failed run left behind.
        std::vector<std::string> before = Files();
        ToolResult result = Run(failure.arguments);
        // The case without --device is the one with exactly three arguments and is a usage error,
        // status 2. The others have five and fail while working, status 1.
        EXPECT_EQ(result.status, failure.arguments.size() == 3 ? 2 : 1) << failure.message;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        EXPECT_EQ(Files(), before);
    }
}

// The device is looked up while the page is read; when both fail, the device's failure is
// the one told, as when it was looked up first.
TEST_F(MatchCommandTest, AMissingDeviceIsToldBeforeAPageThatCannotBeRead) {
    std::string file = Encode(ImageFormat::Tiff, {RandomPage(64, 64, 24, 1)});
    // The first 200 bytes stay, among them the 8 byte TIFF header, so the file is still recognised
    // as a TIFF and fails later, while its contents are read.
    for (size_t i = 200; i < file.size() / 2; ++i)
        file[i] = '\xff';
    WriteFile(Path("in.tif"), file);
    SetUpDevice();
    const std::vector<std::string> before = Files();
    // Run with a good device first, to prove that the page really cannot be read. Otherwise the
    // second run would not have two failures to choose from.
    ToolResult unreadable = Run({"match", "in.tif", "out.tif", "--device", "Demo"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("corrupt TIFF"), std::string::npos) << unreadable.err;
    ToolResult both = Run({"match", "in.tif", "out.tif", "--device", "Nope"});
    EXPECT_EQ(both.status, 1);
    // The whole output is compared, so a second message about the corrupt page would fail the test
    // even if it came after this one.
    EXPECT_EQ(both.err, "imagenh: in.tif: device settings not found at "
                        "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Nope\n");
    EXPECT_EQ(Files(), before);
}

// The first page is scaled while the device is looked up; when both fail, the device's
// failure is the one told.
TEST_F(MatchCommandTest, AMissingDeviceIsToldBeforeAScaleThatCannotBeDone) {
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {RandomPage(64, 64, 24, 1)}));
    SetUpDevice();
    const std::vector<std::string> before = Files();
    // 100000 percent is a factor of 1000: 64x64 would become 64000x64000, about 12 GB at 24 bits.
    // The good device shows that the scale fails by itself.
    ToolResult unscalable =
        Run({"process", "in.tif", "out.tif", "--percent", "100000", "--device", "Demo"});
    EXPECT_EQ(unscalable.status, 1);
    EXPECT_NE(unscalable.err.find("too large"), std::string::npos) << unscalable.err;
    ToolResult both =
        Run({"process", "in.tif", "out.tif", "--percent", "100000", "--device", "Nope"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, "imagenh: in.tif: device settings not found at "
                        "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Nope\n");
    EXPECT_EQ(Files(), before);
}

TEST_F(MatchCommandTest, ADeletedDefaultProfileIsWrittenAgain) {
    SetUpDevice();
    const std::string defaultPath = ColorDir() + "/sRGB Color Space Profile.icm";
    ASSERT_EQ(Run({"profiles", "list"}).status, 0);
    // Kept in memory as the pattern for the comparison below, since the file is deleted next.
    const std::string standard = ReadFile(defaultPath);
    ASSERT_EQ(std::remove(defaultPath.c_str()), 0);
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    ToolResult result = Run({"match", "in.png", "out.png", "--device", "Demo"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string rewritten = ReadFile(defaultPath);
    // The output must embed what now lies in the colour directory, creation time included.
    EXPECT_EQ(AsString(Decode(ReadFile(Path("out.png")))[0].iccProfile), rewritten);
    // The same profile; only the creation time in the header may differ.
    ASSERT_EQ(rewritten.size(), standard.size());
    // The ICC header keeps the creation time in 12 bytes from offset 24. They are overwritten with
    // those of the first file, so the comparison of the rest does not depend on when each was
    // written.
    rewritten.replace(24, 12, standard, 24, 12);
    EXPECT_EQ(rewritten, standard);
}

TEST_F(MatchCommandTest, AColourDirectoryThatIsGoneIsNamed) {
    SetUpDevice();
    // Removed after SetUpDevice, which has to install a profile there. Unlike a deleted default
    // profile, the directory itself is not made again, and the run fails.
    std::filesystem::remove_all(ColorDir());
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    ToolResult result = Run({"match", "in.png", "out.png", "--device", "Demo"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("in.png: the colour directory " + ColorDir() +
                              " (IMAGENH_COLOR_DIR) does not exist"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(Exists(Path("out.png")));
    EXPECT_FALSE(Exists(ColorDir())) << "a named colour directory is never made";
}

// The library takes paths of at most 259 characters: a profile whose full path is longer
// is passed over, and the tool names it.
TEST_F(MatchCommandTest, ASourcePassedOverForItsPathLengthIsNamed) {
    // SetUpDevice is not used, because it would install scanner.icc under a short path and the
    // search would succeed with that.
    WriteFile(Path("device.reg"), kDeviceFile);
    ASSERT_EQ(Run({"settings", "import", "device.reg"}).status, 0);
    // With the slash, the path comes to 261 characters whatever the directory: one of 40
    // characters gets a name of 220, and 40 + 1 + 220 = 261. The last four letters then become the
    // extension, which leaves the length alone.
    std::string name(260 - ColorDir().size(), 's');
    std::string longPath = ColorDir() + "/" + name.replace(name.size() - 4, 4, ".icc");
    ASSERT_EQ(longPath.size(), 261u);
    WriteFile(longPath, AsString(ScannerProfile("Q5NV")));
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    ToolResult result = Run({"match", "in.png", "out.png", "--device", "Demo"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the profile with the device's model signature 'Q5NV', " + longPath +
                              " is 261 characters long, more than the 259 the library takes"),
              std::string::npos)
        << result.err;
    // The profile was found and then passed over, so the message that there is none must not
    // appear as well.
    EXPECT_EQ(result.err.find("no profile"), std::string::npos) << result.err;
}

// The library's selection, as CreateTransform makes it for the demo device.
struct Selection {
    LONG result;
    std::string source, destination; // file names
};

// Asks the library for its choice through SelectProfiles without translating a pixel. The key is
// fixed to Demo, while the device name is a parameter, so a test can bring in associations.
Selection SelectedByTheLibrary(const std::string& deviceName) {
    CICMFunction* icm = nullptr;
    CreateICMObj(&icm);
    EXPECT_EQ(icm->Initialize("Demo", deviceName.c_str()), COLORMATCH_OK);
    // Room for 259 characters and the closing null. Both start empty, so a selection that fills in
    // nothing gives empty names and not stray bytes.
    char source[260] = "", destination[260] = ""; // MAX_PATH
    Selection selection;
    selection.result = icm->SelectProfiles(COLORMATCH_MODE_DEVICE,
                                           COLORMATCH_METHOD_MODEL_SIGNATURE, source, destination);
    DeleteICMObj(icm);
    // Either kind of slash ends the directory part. For a path without one, find_last_of gives
    // npos, and adding 1 wraps it to 0, so the whole text is kept.
    auto name = [](const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); };
    selection.source = name(source);
    selection.destination = name(destination);
    return selection;
}

// One table ties the tool's explanations to the library's rules: each case is set up
// once, then the library selects and the tool explains, and what the tool says must be
// what the library did. A profile the tool names as passed over for its path's length
// is the one the library takes once its name is short.
TEST_F(MatchCommandTest, ExplanationsSayWhatTheLibrarySelects) {
    // Profiles are not installed here: each case fills the colour directory itself.
    WriteFile(Path("device.reg"), kDeviceFile);
    ASSERT_EQ(Run({"settings", "import", "device.reg"}).status, 0);
    WriteFile(Path("in.png"), Encode(ImageFormat::Png, {RandomPage(5, 5, 24, 1)}));
    const std::string scanner = AsString(ScannerProfile("Q5NV"));
    // Names that make a path of 261 characters in the colour directory.
    auto longName = [this](char first) {
        // The same sum as in the test above, with the letter as a parameter so that several long
        // names can differ and be put in order.
        std::string name(260 - ColorDir().size(), first);
        return name.replace(name.size() - 4, 4, ".icc");
    };
    // The two failures of the library are kept apart: COLORMATCH_UNSUPPORTED when no source can be
    // used, COLORMATCH_NO_PROFILE when the source is fine but the destination is not. By byte
    // value 'B' comes before 'a', so the case with both fails unless letter case is folded.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // in the colour directory
        std::vector<std::string> associated;                    // with "Dev"
        LONG result;                                            // the library's
        std::string message;                                    // the tool's, "" for success
        std::string passedOver; // the file the message names as passed over for its length
    } cases[] = {
        {"matched", {{"scanner.icc", scanner}}, {}, COLORMATCH_OK, "", ""},
        {"matched into an association",
         {{"scanner.icc", scanner}, {"dest.icc", AsString(ScannerProfile("DEST"))}},
         {"dest.icc"},
         COLORMATCH_OK,
         "",
         ""},
        {"no profile with the signature",
         {{"other.icc", AsString(ScannerProfile("ABCD"))}},
         {},
         COLORMATCH_UNSUPPORTED,
         "carries the device's model signature 'Q5NV'",
         ""},
        {"the source's path too long",
         {{longName('s'), scanner}},
         {},
         COLORMATCH_UNSUPPORTED,
         "the profile with the device's model signature 'Q5NV', ",
         longName('s')},
        // The library searches in the colour system's name order, letter case folded.
        {"the first of two passed over, in the search's order",
         {{longName('B'), scanner}, {longName('a'), scanner}},
         {},
         COLORMATCH_UNSUPPORTED,
         "the profile with the device's model signature 'Q5NV', ",
         longName('a')},
        {"the destination's path too long",
         {{"scanner.icc", scanner}, {longName('d'), AsString(ScannerProfile("DEST"))}},
         {longName('d')},
         COLORMATCH_NO_PROFILE,
         "the destination profile ",
         ""},
    };
    for (const auto& c : cases) {
        // Emptied for each case, since a usable profile left by an earlier one would be found as
        // the source and hide the failure expected here.
        std::filesystem::remove_all(ColorDir());
        std::filesystem::create_directory(ColorDir());
        for (const auto& file : c.files)
            WriteFile(ColorDir() + "/" + file.first, file.second);
        for (const std::string& name : c.associated)
            ASSERT_EQ(Run({"profiles", "associate", "Dev", name}).status, 0) << c.name;
        const Selection library = SelectedByTheLibrary("Dev");
        EXPECT_EQ(library.result, c.result) << c.name;
        ToolResult tool = Run(
            {"match", "in.png", "out.png", "--device", "Demo", "--name", "Dev", "-v", "--force"});
        if (c.message.empty()) {
            ASSERT_EQ(tool.status, 0) << c.name << ": " << tool.err;
            // The expected words are built from the library's answer and not from the table, so
            // the tool's report and the library's choice cannot drift apart unnoticed.
            EXPECT_NE(
                tool.err.find("matched from " + library.source + " to " + library.destination),
                std::string::npos)
                << c.name << ": " << tool.err;
        } else {
            EXPECT_EQ(tool.status, 1) << c.name;
            EXPECT_NE(tool.err.find(c.message), std::string::npos) << c.name << ": " << tool.err;
        }
        if (!c.passedOver.empty()) {
            EXPECT_NE(tool.err.find(ColorDir() + "/" + c.passedOver + " is 261 characters long"),
                      std::string::npos)
                << c.name << ": " << tool.err;
            // Every long name made short, in the same order: the library takes the one named.
            for (const auto& file : c.files)
                std::filesystem::rename(ColorDir() + "/" + file.first,
                                        ColorDir() + "/" + file.first.substr(0, 1) + ".icc");
            EXPECT_EQ(SelectedByTheLibrary("Dev").source, c.passedOver.substr(0, 1) + ".icc")
                << c.name;
        }
        // Associations live in the registry, so emptying the colour directory does not remove
        // them. Left in place, they would change the destination of the cases that follow.
        for (const std::string& name : c.associated)
            Run({"profiles", "dissociate", "Dev", name});
    }
}

// Pages large enough for several bands of lines and several TIFF strips.
Page PageOfBands(uint32_t bitsPerPixel) {
    // 600x400 pixels are 720000 bytes at 24 bits and 1440000 at 48.
    return RandomPage(600, 400, bitsPerPixel, bitsPerPixel);
}

TEST_F(MatchCommandTest, BandsOnSeveralThreadsGiveTheBytesOfOneThread) {
    SetUpDevice();
    for (uint32_t depth : {24u, 48u}) {
        SCOPED_TRACE(depth);
        Page page = PageOfBands(depth);
        WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
        // The output of one thread is checked against the library, so the byte comparisons below
        // tie the runs with several threads to the library as well.
        ASSERT_EQ(Run({"match", "in.tif", "one.tif", "--device", "Demo", "-j", "1"}).status, 0);
        EXPECT_TRUE(SamePixels(Decode(ReadFile(Path("one.tif")))[0], MatchedByTheLibrary(page)));
        for (const char* threads : {"3", "8"}) {
            ToolResult result =
                Run({"match", "in.tif", "many.tif", "--device", "Demo", "-j", threads});
            ASSERT_EQ(result.status, 0) << result.err;
            // Equal bytes mean that neither the lines nor the strips of the file depend on which
            // thread finishes first.
            EXPECT_EQ(ReadFile(Path("many.tif")), ReadFile(Path("one.tif"))) << threads;
        }
    }
}

// Uses a preloaded hook that makes a chosen translate call fail. The device is set up before the
// environment is changed, so the set-up commands run without the hook.
TEST_F(MatchCommandTest, AFailingWorkerStopsThePageAndLeavesTheOldOutput) {
    SetUpDevice();
    Page page = PageOfBands(24);
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {page}));
    WriteFile(Path("out.tif"), "the old output");
    // Options already in the environment are kept and the new one is added after a colon, the
    // separator of ASAN_OPTIONS.
    std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The preloaded hook comes before the sanitizer's runtime, which then must not object.
    SetEnvironment("ASAN_OPTIONS", sanitizer + ":verify_asan_link_order=0");
    SetEnvironment("LD_PRELOAD", IMAGENH_FAIL_TRANSLATE_PRELOAD);
    std::vector<std::string> before = Files();
    // 600 x 400 = 240000, so the failing calls are 1, 120000 and 240000: at the start, in the
    // middle and at the end of the work, when other threads may be anywhere.
    const uint32_t pixels = page.width * page.height;
    for (uint32_t call : {1u, pixels / 2, pixels}) {
        SCOPED_TRACE(call);
        SetEnvironment("IMAGENH_TEST_FAIL_TRANSLATE", std::to_string(call));
        ToolResult result = Run({"match", "in.tif", "out.tif", "--device", "Demo", "-j", "4"});
        EXPECT_EQ(result.status, 1);
        // The text stops before the line number, because with four threads the line that meets the
        // failing call can differ from run to run.
        EXPECT_NE(
            result.err.find("in.tif: the colour system failed to translate the pixels of line "),
            std::string::npos)
            << result.err;
        // The content is checked besides the list of files: an out.tif cut short would still be
        // listed under its name. The list in turn shows that no partial file stays behind.
        EXPECT_EQ(ReadFile(Path("out.tif")), "the old output");
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(MatchCommandTest, ProgressMovesThroughReadingMatchingAndWritingOnATerminal) {
    SetUpDevice();
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, {PageOfBands(48)}));
    ToolResult result =
        RunWithErrorsOnTerminal({"match", "in.tif", "out.tif", "--device", "Demo", "-j", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A set counts a percentage once, however often the line is redrawn with it.
    std::set<int> shown;
    // Reads the number after each "] ". atoi skips leading blanks and stops at the first character
    // that is not a digit, and a place without a number gives 0, which the count below leaves out.
    // Stepping on by 2 passes the match, or find would return it for ever.
    for (size_t at = 0; (at = result.err.find("] ", at)) != std::string::npos; at += 2)
        shown.insert(std::atoi(result.err.c_str() + at + 2));
    // Between the start and the end, a step for each band and strip, not one jump.
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 100; }), 5)
        << result.err;
    EXPECT_TRUE(Exists(Path("out.tif")));
}

} // namespace
