// Colour matching through the device's settings and profiles, as `imagenh process` does it:
// on when the device's key gives a profile, off by the option, and off (with the scan
// still working) when the registry cannot be read.
#include <gtest/gtest.h>

#include "sane_fixture.h"

namespace {

// The 9 by 7 mm area keeps each scan small. The same list goes to both sides of each comparison,
// because a difference in area or pattern would fail the test without any fault in the colours.
const std::vector<std::string> kColourPage = {
    "--mode", "Color", "--test-picture", "Color pattern", "-x", "9", "-y", "7"};

// Each test starts with the backend configured for the key "Demo" but with nothing in the
// registry; a test that wants profiles calls InstallDemoDevice itself.
class ColorMatchingTest : public SaneTest {
  protected:
    // The base class writes a configuration without a key. WriteBackendConfig replaces the whole
    // file, so the backend and resolution lines have to be repeated here.
    void SetUp() override {
        SaneTest::SetUp();
        WriteBackendConfig("backend test\n"
                           "device test:0 resolutions 75,150,300\n"
                           "device test:0 key Demo\n"
                           "device test:0 name Demo\n");
    }

    // What scanimage shows of the read-only option.
    std::string ChosenProfiles() {
        // With -A scanimage lists the options instead of scanning. The result is cut from the
        // option's name to the end of that line, and is empty when the option is not listed.
        ProgramRun run = Scanimage({"-d", "imagenh:test:0", "-A"});
        size_t at = run.out.find("--color-profiles");
        return at == std::string::npos ? "" : run.out.substr(at, run.out.find('\n', at) - at);
    }
};

TEST_F(ColorMatchingTest, ColourPagesOfEachDepthEqualTheToolsProcessedPage) {
    InstallDemoDevice();
    EXPECT_NE(ChosenProfiles().find("[scanner.icc -> sRGB Color Space Profile.icm]"),
              std::string::npos)
        << ChosenProfiles();
    for (const char* depth : {"8", "16"}) {
        // 100 dpi is scanned at 150 and scaled down, while 150 is native and goes through as
        // 150:150, so matching is checked with and without a change of size.
        for (int requested : {100, 150}) {
            SCOPED_TRACE(std::string(depth) + " bits at " + std::to_string(requested) + " dpi");
            std::vector<std::string> options = kColourPage;
            options.insert(options.end(), {"--depth", depth});
            Pnm matched = BackendScan(options, requested);
            EXPECT_EQ(matched, PipeScan(options, requested, "process",
                                        {"--device", "Demo", "--name", "Demo"}));
            // The profiles do change the colours.
            EXPECT_NE(matched, PipeScan(options, requested, "scale"));
        }
    }
}

// The same letter is byte e9 in the .reg file and bytes c3 a9 in imagenh.conf, so the key is found
// only if the two encodings are brought together. InstallDemoDevice is still needed for the
// installed profile.
TEST_F(ColorMatchingTest, AKeyBeyondAsciiNamesTheDevicesRegistryTextAsTheToolsDoes) {
    InstallDemoDevice();
    // The .reg file holds the registry's Windows-1252 bytes; imagenh.conf is UTF-8.
    folder_.WriteFile("accented.reg",
                      "REGEDIT4\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\D\xe9mo]\n"
                      "\"ProductId\"=\"VN5Q\"\n");
    ASSERT_EQ(Tool({"settings", "import", "accented.reg"}).status, 0);
    WriteBackendConfig("backend test\n"
                       "device test:0 resolutions 75,150,300\n"
                       "device test:0 key D\xc3\xa9mo\n");
    EXPECT_NE(ChosenProfiles().find("[scanner.icc -> sRGB Color Space Profile.icm]"),
              std::string::npos)
        << ChosenProfiles();
}

TEST_F(ColorMatchingTest, TheOptionTurnsMatchingOff) {
    InstallDemoDevice();
    std::vector<std::string> options = kColourPage;
    // Only the backend's scan gets the option; PipeScan takes the plain kColourPage, as it scans
    // on test:0 directly.
    options.push_back("--color-correction=no");
    EXPECT_EQ(BackendScan(options, 100), PipeScan(kColourPage, 100, "scale"));
}

TEST_F(ColorMatchingTest, GreyPagesAreLeftToScaling) {
    InstallDemoDevice();
    const std::vector<std::string> grey = {
        "--mode", "Gray", "--test-picture", "Color pattern", "-x", "9", "-y", "7"};
    EXPECT_EQ(BackendScan(grey, 100), PipeScan(grey, 100, "scale"));
}

TEST_F(ColorMatchingTest, ADeviceWithoutSettingsScansUnmatched) {
    EXPECT_NE(ChosenProfiles().find("[none (the device's settings cannot be read)]"),
              std::string::npos)
        << ChosenProfiles();
    EXPECT_EQ(BackendScan(kColourPage, 100), PipeScan(kColourPage, 100, "scale"));
}

TEST_F(ColorMatchingTest, AnUnreadableRegistryTurnsMatchingOffWithADebugMessage) {
    // The install comes first, so that the tool works on a good hive and only the scan meets the
    // broken one.
    InstallDemoDevice();
    // The machine hive becomes a file that is no database.
    folder_.WriteFile("machine.hive", std::string(4096, 'x'));
    SetEnvironment("SANE_DEBUG_IMAGENH", "2");
    // The arguments are put together here rather than by BackendScan, which returns just the
    // image, while this test also needs stderr.
    std::vector<std::string> arguments = {"-d", "imagenh:test:0", "--format=pnm", "--resolution",
                                          "100"};
    arguments.insert(arguments.end(), kColourPage.begin(), kColourPage.end());
    ProgramRun run = Scanimage(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("colour matching off for 'Demo'"), std::string::npos) << run.err;
    EXPECT_EQ(ParsePnm(run.out), PipeScan(kColourPage, 100, "scale"));
}

} // namespace
