// What the backend delivers equals, byte for byte, the wrapped device's page at the native
// resolution piped through the tool: every mode and depth, at requested resolutions below,
// at and between the native ones; three-pass and hand-scanner devices; a feeder batch; and
// the same page through a second client, Python's sane module.
#include <gtest/gtest.h>

#include "sane_fixture.h"

namespace {

// Both fields stay text because they go to scanimage unchanged as the values of --mode and
// --depth.
struct ModeCase {
    const char* mode;
    const char* depth;
};

// Tests pick Color at 8 bits by its position, kModes[3], so a new entry belongs at the end.
const ModeCase kModes[] = {
    {"Gray", "1"}, {"Gray", "8"}, {"Gray", "16"}, {"Color", "8"}, {"Color", "16"}};

// Below the lowest native resolution, at each, between them.
const int kRequested[] = {50, 75, 100, 150, 200, 300};

// Both sides of a comparison get these same options. -x and -y are in millimetres; the Python test
// sets the same 9 by 7 extent by hand.
std::vector<std::string> PageOptions(const ModeCase& mode) {
    return {"--mode",        mode.mode, "--depth", mode.depth, "--test-picture",
            "Color pattern", "-x",      "9",       "-y",       "7"};
}

using ScanResultsTest = SaneTest;

TEST_F(ScanResultsTest, ListsTheWrappedDeviceUnderItsOwnVendorAndModel) {
    ProgramRun run = Scanimage({"-L"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Searched for, not compared whole, because the list may name other devices of the machine
    // too.
    EXPECT_NE(run.out.find("device `imagenh:test:0' is a Noname frontend-tester virtual device "
                           "(imagenh)"),
              std::string::npos)
        << run.out;
}

TEST_F(ScanResultsTest, EveryModeAndDepthEqualsTheNativeScanScaledByTheTool) {
    for (const ModeCase& mode : kModes) {
        for (int requested : kRequested) {
            SCOPED_TRACE(std::string(mode.mode) + " " + mode.depth + " bits at " +
                         std::to_string(requested) + " dpi");
            Pnm backend = BackendScan(PageOptions(mode), requested);
            // ParsePnm gives an empty kind for output that is no PNM, so two failed scans would
            // compare equal; this stops such a match from passing.
            ASSERT_FALSE(backend.kind.empty());
            EXPECT_EQ(backend, PipeScan(PageOptions(mode), requested, "scale"));
        }
    }
}

TEST_F(ScanResultsTest, WithoutAListTheDevicesOwnRangeIsNativeAndNothingIsScaled) {
    // Replaces the default text, which lists native resolutions, and so must come before the
    // backend's scan.
    WriteBackendConfig("backend test\n");
    const std::vector<std::string> options = PageOptions(kModes[3]);
    std::vector<std::string> direct = {"-d", "test:0", "--format=pnm", "--resolution", "100"};
    direct.insert(direct.end(), options.begin(), options.end());
    ProgramRun scan = Scanimage(direct);
    ASSERT_EQ(scan.status, 0) << scan.err;
    // 100 dpi is now scanned directly, so the reference is test:0 itself at 100 dpi with no tool
    // in between.
    EXPECT_EQ(BackendScan(options, 100), ParsePnm(scan.out));
}

TEST_F(ScanResultsTest, ThreePassFramesArriveAsTheOneRgbPageOfASinglePassDevice) {
    for (const char* depth : {"8", "16"}) {
        for (const char* order : {"RGB", "GBR"}) {
            SCOPED_TRACE(std::string(depth) + " bits, frames in order " + order);
            std::vector<std::string> options = PageOptions({"Color", depth});
            // Taken before the three-pass options are appended, so the reference is an ordinary
            // single-pass scan; a colour plane put in the wrong place for an order such as GBR
            // shows as a difference.
            Pnm single = PipeScan(options, 100, "scale");
            options.insert(options.end(), {"--three-pass=yes", "--three-pass-order", order});
            EXPECT_EQ(BackendScan(options, 100), single);
        }
    }
}

TEST_F(ScanResultsTest, AHandScannersPageIsDeliveredWhole) {
    // The test backend's hand scanner has a fixed width and an unknown height.
    std::vector<std::string> options = {
        "--mode", "Color", "--hand-scanner=yes", "--test-picture", "Color pattern", "-y", "7"};
    Pnm page = BackendScan(options, 100);
    // An unparsed page has height 0, so this also keeps two empty results from passing as equal.
    EXPECT_GT(page.height, 0u);
    EXPECT_EQ(page, PipeScan(options, 100, "scale"));
}

TEST_F(ScanResultsTest, AFeederBatchGetsEveryPageThenTheEmptyFeeder) {
    ProgramRun run =
        Scanimage({"-d", "imagenh:test:0", "--source", "Automatic Document Feeder", "--resolution",
                   "100", "-x", "5", "-y", "5", "--format=pnm", "--batch=page%d.pnm"});
    // Running out of paper ends a batch normally, so scanimage still exits with 0 and the reason
    // is read from its standard error.
    EXPECT_EQ(run.status, 0) << run.err;
    // The test backend's feeder holds ten pages.
    EXPECT_NE(run.err.find("Batch terminated, 10 pages scanned"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Document feeder out of documents"), std::string::npos) << run.err;
}

TEST_F(ScanResultsTest, PythonsSaneModuleScansTheSamePage) {
    ProgramRun run = Python("import sane, sys\n"
                            "sane.init()\n"
                            "device = sane.open('imagenh:test:0')\n"
                            "device.mode = 'Color'\n"
                            "device.test_picture = 'Color pattern'\n"
                            "device.resolution = 100\n"
                            "device.br_x = 9\n"
                            "device.br_y = 7\n"
                            "image = device.scan()\n"
                            "sys.stdout.buffer.write(b'P6\\n%d %d\\n255\\n' % image.size)\n"
                            "sys.stdout.buffer.write(image.tobytes())\n"
                            "device.close()\n"
                            "sane.exit()\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The script writes its own P6 header with maximum 255 and sets no depth, so matching the
    // 8-bit reference needs the device to start at 8 bits.
    EXPECT_EQ(ParsePnm(run.out), PipeScan(PageOptions(kModes[3]), 100, "scale"));
}

} // namespace
