// The SANE protocol around the page: the wrapped device's failures reach the frontend with
// their own status and leave it usable, cancelling at any point, non-blocking reads, a
// hundred open/scan/close cycles without a leak, and configurations that are partly or
// wholly unusable.
#include <gtest/gtest.h>

#include "sane_fixture.h"

namespace {

using ProtocolTest = SaneTest;

// Each status the test backend's sane_read can be told to give, and how scanimage names
// it.
const struct {
    // Passed as it stands both to the test backend's --read-return-value and to the client's
    // status command, which rejects a name missing from its own table. A status added here must be
    // added there too.
    const char* status;
    // Searched for as a part of scanimage's stderr, so the words around it do not matter.
    const char* text;
} kReadStatuses[] = {
    {"SANE_STATUS_UNSUPPORTED", "Operation not supported"},
    {"SANE_STATUS_CANCELLED", "Operation was canceled"},
    {"SANE_STATUS_DEVICE_BUSY", "Device busy"},
    {"SANE_STATUS_INVAL", "Invalid argument"},
    {"SANE_STATUS_JAMMED", "Document feeder jammed"},
    {"SANE_STATUS_NO_DOCS", "Document feeder out of documents"},
    {"SANE_STATUS_COVER_OPEN", "Scanner cover is open"},
    {"SANE_STATUS_IO_ERROR", "Error during device I/O"},
    {"SANE_STATUS_NO_MEM", "Out of memory"},
    {"SANE_STATUS_ACCESS_DENIED", "Access to resource has been denied"},
};

// Each status gets a scanimage process of its own, so one failure cannot affect the next. Both the
// non-zero exit and the text are checked, as the exit status alone would not show which error
// arrived.
TEST_F(ProtocolTest, EachReadFailureReachesScanimageWithItsStatus) {
    for (const auto& failure : kReadStatuses) {
        SCOPED_TRACE(failure.status);
        ProgramRun run = Scanimage({"-d", "imagenh:test:0", "--format=pnm", "-x", "5", "-y", "5",
                                    "--read-return-value", failure.status});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(failure.text), std::string::npos) << run.err;
    }
}

// SANE_STATUS_EOF is kept out of kReadStatuses because it ends a page normally: here it comes at
// the first read, and scanimage must still exit with 0.
TEST_F(ProtocolTest, AnEndBeforeAnyLineIsAnEmptyPage) {
    ProgramRun run = Scanimage({"-d", "imagenh:test:0", "--format=pnm", "-x", "5", "-y", "5",
                                "--read-return-value", "SANE_STATUS_EOF"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// Unlike scanimage, the client keeps the same handle after the failed read: it cancels, sets the
// return value back to "Default" and scans a whole page.
TEST_F(ProtocolTest, EachFailureLeavesTheDeviceUsable) {
    for (const auto& failure : kReadStatuses) {
        SCOPED_TRACE(failure.status);
        ProgramRun run = Client({"status", failure.status});
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// The client cancels once with nothing read and once after a read of up to 100 bytes, and expects
// the next read to answer SANE_STATUS_CANCELLED both times.
TEST_F(ProtocolTest, CancelBeforeAndDuringThePageThenScanWhole) {
    ProgramRun run = Client({"cancel"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ProtocolTest, CancelFromAnotherThreadWhileTheDeviceScans) {
    ProgramRun run = Client({"cancel-during-start"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// The client also checks that non-blocking mode is refused before sane_start, and waits up to five
// seconds for the descriptor to become readable.
TEST_F(ProtocolTest, NonBlockingReadsWithASelectDescriptor) {
    ProgramRun run = Client({"non-blocking"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// Under AddressSanitizer the client's leak check covers every cycle.
TEST_F(ProtocolTest, AHundredOpenScanCloseCycles) {
    // The client stops at the first cycle that fails, so its message names the cycle that broke.
    ProgramRun run = Client({"cycles", "100"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ProtocolTest, AnUnknownConfigurationLineIsReportedAndSkipped) {
    WriteBackendConfig("frobnicate the scanner\n"
                       "backend test\n"
                       "device test:0 resolutions 75,abc\n"
                       "device test:0 colour blue\n");
    SetEnvironment("SANE_DEBUG_IMAGENH", "2");
    ProgramRun run = Scanimage({"-L"});
    EXPECT_NE(run.out.find("imagenh:test:0"), std::string::npos) << run.out;
    for (const char* line : {":1: skipped, not understood: frobnicate the scanner",
                             ":3: skipped, not understood: device test:0 resolutions 75,abc",
                             ":4: skipped, not understood: device test:0 colour blue"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
}

// The usable backend stands last, so finding its device shows that none of the four lines before
// it ends the reading. Since dll.conf lists imagenh, wrapping dll or imagenh would lead back to
// this backend.
TEST_F(ProtocolTest, AMissingOrRefusedBackendMakesNoDevice) {
    WriteBackendConfig("backend nosuchbackend\nbackend dll\nbackend imagenh\nbackend ../test\n"
                       "backend test\n");
    ProgramRun run = Scanimage({"-L"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("imagenh:test:0"), std::string::npos) << run.out;
    // With no usable backend left the list is empty, but scanimage must still end with status 0.
    WriteBackendConfig("backend nosuchbackend\n");
    run = Scanimage({"-L"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("imagenh:"), std::string::npos) << run.out;
}

TEST_F(ProtocolTest, TheResolutionRangesUpToTheHighestNativeOne) {
    // The upper end is the highest of the configured 75, 150 and 300, not the 1200 that test.conf
    // allows the test backend.
    ProgramRun run = Scanimage({"-d", "imagenh:test:0", "-A"});
    EXPECT_NE(run.out.find("--resolution 1..300dpi"), std::string::npos) << run.out;
}

} // namespace
