// A private SANE setup for one test: a configuration folder naming imagenh in dll.conf,
// imagenh.conf wrapping the test backend, the test backend's own test.conf, and the
// hives and colour directory of the library; and runs of scanimage, the tool, Python and
// the small client in it.
#ifndef IMAGENH_TEST_SANE_FIXTURE_H
#define IMAGENH_TEST_SANE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_directory.h"

struct ProgramRun {
    int status = -1;
    std::string out; // standard output
    std::string err;
    bool timedOut = false; // killed after the fixture's time limit
};

// A PNM image as its header fields and its raster.
struct Pnm {
    std::string kind;
    unsigned width = 0, height = 0, maxValue = 0;
    std::string raster;
    bool operator==(const Pnm& other) const {
        return kind == other.kind && width == other.width && height == other.height &&
               maxValue == other.maxValue && raster == other.raster;
    }
    bool operator!=(const Pnm& other) const { return !(*this == other); }
};
// Parses a PNM; an empty kind when it is not one.
Pnm ParsePnm(const std::string& bytes);
std::ostream& operator<<(std::ostream& out, const Pnm& image);

// The resolutions the wrapped test device is configured to scan at.
extern const std::vector<int> kNativeResolutions;

class SaneTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // imagenh.conf's text; the default wraps backend test with kNativeResolutions.
    void WriteBackendConfig(const std::string& text);
    std::string Path(const std::string& name) const;
    // A variable of the environment of the programs run after.
    void SetEnvironment(const std::string& name, const std::string& value);

    // scanimage ARGUMENTS... (standard output kept).
    ProgramRun Scanimage(const std::vector<std::string>& arguments);
    // The tool with `input` as standard input.
    ProgramRun Tool(const std::vector<std::string>& arguments, const std::string& input = "");
    ProgramRun Python(const std::string& script);
    ProgramRun Client(const std::vector<std::string>& arguments);
    // Any program, with the folder's environment; one that hangs is tried again.
    ProgramRun Run(const std::vector<std::string>& arguments, const std::string& input,
                   bool preloadSanitizer);
    ProgramRun RunOnce(const std::vector<std::string>& arguments, const std::string& input,
                       bool preloadSanitizer);

    // The native resolution the backend scans at for a request.
    static int NativeFor(int requested);

    // scanimage's page from imagenh:test:0 at `requested` dpi with `options`.
    Pnm BackendScan(const std::vector<std::string>& options, int requested);
    // The same page through the pipe: scanimage -d test:0 at the native resolution, into
    // "imagenh COMMAND - - --dpi NATIVE:REQUESTED TOOL_OPTIONS...".
    Pnm PipeScan(const std::vector<std::string>& options, int requested, const std::string& command,
                 const std::vector<std::string>& toolOptions = {});

    // The device "Demo" set up as a driver installer would: settings with its product
    // identifier and its scanner profile in the colour directory.
    void InstallDemoDevice();

    ScratchDirectory folder_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

#endif
