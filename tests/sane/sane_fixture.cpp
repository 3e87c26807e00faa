/*
 * Runs scanimage, the imagenh tool, Python and the SANE client as child processes in the test's
 * own folder, and returns their status, output and parsed images. SetUp writes the configuration
 * that the children find through environment variables. The program helpers build a command line
 * and hand it to Run, which repeats RunOnce after a timeout. BackendScan and PipeScan give the two
 * sides of a comparison: a page through the imagenh backend, and the same page scanned directly
 * and piped through the tool. Runs share one set of input and output files, so they must follow
 * one another.
 */
#include "sane_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "profile_fixtures.h"

namespace {

// The test backend's settings: its defaults, one device.
const char kTestBackendConfig[] = "number_of_devices 1\n"
                                  "mode Gray\n"
                                  "depth 8\n"
                                  "hand-scanner false\n"
                                  "three-pass false\n"
                                  "three-pass-order RGB\n"
                                  "resolution_min 1.0\n"
                                  "resolution_max 1200.0\n"
                                  "resolution_quant 1.0\n"
                                  "resolution 50.0\n"
                                  "test-picture \"Solid black\"\n"
                                  "invert-endianess false\n"
                                  "read-limit false\n"
                                  "read-limit-size 1\n"
                                  "read-delay false\n"
                                  "read-delay-duration 1000\n"
                                  "read-status-code \"Default\"\n"
                                  "fuzzy-parameters false\n"
                                  "ppl-loss 0\n"
                                  "non-blocking false\n"
                                  "select-fd false\n"
                                  "enable-test-options false\n"
                                  "geometry_min 0.0\n"
                                  "geometry_max 200.0\n"
                                  "geometry_quant 1.0\n"
                                  "tl_x 0.0\n"
                                  "tl_y 0.0\n"
                                  "br_x 80.0\n"
                                  "br_y 100.0\n";

// The last part of the key, "Demo", is what the tests' "key Demo" configuration line and the
// tool's "--device Demo" refer to.
const char kDemoDeviceFile[] = "REGEDIT4\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\n"
                               "\"ProductId\"=\"VN5Q\"\n";

// Binary mode keeps raster bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The test backend's reader thread, cancelled in its first or last moments, can hang in
// its own exit (scanimage straight on test:0 too, now and then); a run that has not ended
// in this time is killed and tried again.
const int kTimeoutMilliseconds = 15000;
// Four attempts of 15 seconds mean that a program that hangs each time holds up its test for about
// a minute.
const int kAttempts = 4;

} // namespace

// Must stay in ascending order for the binary search in NativeFor, and must agree with the
// resolutions written to imagenh.conf, or PipeScan would scan at another resolution than the
// backend.
const std::vector<int> kNativeResolutions = {75, 150, 300};

// Reads the header field by field and takes the rest as raster. For "P6\n31 24\n255\n" the fields
// are 31, 24 and 255, and the raster starts after the newline behind 255. Input without a complete
// header gives a default Pnm.
Pnm ParsePnm(const std::string& bytes) {
    Pnm image;
    if (bytes.size() < 2 || bytes[0] != 'P')
        return image;
    // P4 has no maximum value in its header, so two numbers complete it and the maximum is set to
    // 1.
    const bool bitmap = bytes[1] == '4';
    size_t at = 2;
    std::vector<unsigned> fields;
    while (fields.size() < (bitmap ? 2u : 3u) && at < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else if (bytes[at] == '#') {
            // Stops on the newline itself, which the next round skips as white space. A comment
            // without an end moves past the data and so ends the loop.
            at = bytes.find('\n', at);
        } else {
            size_t end = at;
            while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
                ++end;
            // Neither space, comment nor digit: not a header this parser reads.
            if (end == at)
                return image;
            fields.push_back(unsigned(std::stoul(bytes.substr(at, end - at))));
            at = end;
        }
    }
    if (fields.size() < (bitmap ? 2u : 3u) || at >= bytes.size())
        return image;
    image.kind = bytes.substr(0, 2);
    image.width = fields[0];
    image.height = fields[1];
    image.maxValue = bitmap ? 1 : fields[2];
    // Exactly one separator is skipped, because the first raster bytes may themselves have the
    // value of a space or newline.
    image.raster = bytes.substr(at + 1);
    return image;
}

// Used by a failed comparison's message, so it gives the raster's size instead of its bytes. Two
// images that differ only in pixels print alike.
std::ostream& operator<<(std::ostream& out, const Pnm& image) {
    return out << image.kind << " " << image.width << "x" << image.height << " max "
               << image.maxValue << ", " << image.raster.size() << " bytes";
}

void SaneTest::SetUp() {
    ASSERT_FALSE(folder_.path().empty());
    folder_.WriteFile("dll.conf", "imagenh\n");
    folder_.WriteFile("test.conf", kTestBackendConfig);
    WriteBackendConfig("# the test backend's device, at three resolutions\n"
                       "backend test\n"
                       "device test:0 resolutions 75,150,300\n");
    ::mkdir(Path("color").c_str(), 0777);
}

void SaneTest::WriteBackendConfig(const std::string& text) {
    folder_.WriteFile("imagenh.conf", text);
}

// Takes effect from the next child on and lasts for the rest of the test; the test process's own
// environment is not changed.
void SaneTest::SetEnvironment(const std::string& name, const std::string& value) {
    environment_.emplace_back(name, value);
}

std::string SaneTest::Path(const std::string& name) const {
    return (folder_.path() / name).string();
}

// The lowest native resolution that is not below the request: 100 gives 150, 150 gives 150, and
// anything above 300 falls back to 300.
int SaneTest::NativeFor(int requested) {
    auto at = std::lower_bound(kNativeResolutions.begin(), kNativeResolutions.end(), requested);
    return at == kNativeResolutions.end() ? kNativeResolutions.back() : *at;
}

// Only a timeout is tried again. A wrong exit status or a crash is returned at once, so that
// repeating cannot hide a real failure.
ProgramRun SaneTest::Run(const std::vector<std::string>& arguments, const std::string& input,
                         bool preloadSanitizer) {
    ProgramRun run;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        run = RunOnce(arguments, input, preloadSanitizer);
        if (!run.timedOut)
            break;
    }
    return run;
}

// Input and output go through files rather than pipes, so a large page cannot block the child
// while the parent is only waiting for it to end.
ProgramRun SaneTest::RunOnce(const std::vector<std::string>& arguments, const std::string& input,
                             bool preloadSanitizer) {
    const std::string inPath = Path("run.in"), outPath = Path("run.out"), errPath = Path("run.err");
    folder_.WriteFile("run.in", input);
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SANE_CONFIG_DIR", folder_.path().c_str(), 1);
        ::setenv("LD_LIBRARY_PATH", IMAGENH_SANE_BACKEND_DIR, 1);
        ::setenv("IMAGENH_MACHINE_HIVE", Path("machine.hive").c_str(), 1);
        ::setenv("IMAGENH_USER_HIVE", Path("user.hive").c_str(), 1);
        ::setenv("IMAGENH_COLOR_DIR", Path("color").c_str(), 1);
        // Set after the fixed variables and in order, so a test can override those, and the later
        // of two entries with the same name wins.
        for (const auto& variable : environment_)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        // A sanitized backend loaded into a program built without the sanitizer needs its runtime
        // loaded first. An empty path leaves the preload out.
        if (preloadSanitizer && *IMAGENH_SANE_PRELOAD) {
            // The client itself is not built with the sanitizer; its own leaks are not ours.
            ::setenv("LD_PRELOAD", IMAGENH_SANE_PRELOAD, 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        }
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves without running the exit handlers or flushing the output buffers copied
        // from the test process. 126 stands for a failed setup and 127 for a program that could
        // not be started.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(126);
        // Makes plain names such as "device.reg" in the arguments refer to files in the test's
        // folder.
        if (::chdir(folder_.path().c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    // A program that hangs fails its test instead of the whole suite.
    for (int waited = 0; child > 0; ++waited) {
        // WNOHANG returns at once while the child runs, so the loop can count the waits of about a
        // millisecond and notice the timeout.
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // A signal is reported as shells do: an abort, signal 6, gives 134, which cannot be
            // taken for success.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0)
            break;
        if (waited == kTimeoutMilliseconds) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The child has been killed and collected by now, so it no longer writes to the files
            // that a new attempt truncates.
            run.timedOut = true;
            break;
        }
        ::usleep(1000);
    }
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    // Added to stderr because the tests print run.err when an expectation fails.
    if (run.timedOut)
        run.err += "\n" + arguments[0] + " did not end within " +
                   std::to_string(kTimeoutMilliseconds / 1000) + " s";
    return run;
}

ProgramRun SaneTest::Scanimage(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {IMAGENH_SCANIMAGE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, "", true);
}

// Runs without the preload; the input, such as a scanned page, becomes the tool's standard input.
ProgramRun SaneTest::Tool(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> command = {IMAGENH_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, input, false);
}

ProgramRun SaneTest::Python(const std::string& script) {
    return Run({IMAGENH_PYTHON, "-c", script}, "", true);
}

// The backend file goes first, as the client expects, followed by the command and its argument.
// The client is built with the sanitizers, so nothing is preloaded and its leak check stays on.
ProgramRun SaneTest::Client(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {IMAGENH_SANE_CLIENT, IMAGENH_SANE_BACKEND_FILE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Full stacks, so that the suppressions see the frames of a wrapped backend.
    SetEnvironment("LSAN_OPTIONS",
                   "fast_unwind_on_malloc=0:suppressions=" IMAGENH_SANE_LEAK_SUPPRESSIONS);
    ProgramRun run = Run(command, "", false);
    // Takes away the LSAN_OPTIONS entry added above, so that later runs in the same test do not
    // inherit it.
    environment_.pop_back();
    return run;
}

// Both files are written before the tool reads them by their plain names. ASSERT leaves only this
// function, so a caller goes on after a failure, though its test is already marked as failed.
void SaneTest::InstallDemoDevice() {
    folder_.WriteFile("device.reg", kDemoDeviceFile);
    folder_.WriteFile("scanner.icc", ScannerProfileBytes(Signature("Q5NV")));
    ASSERT_EQ(Tool({"settings", "import", "device.reg"}).status, 0);
    ASSERT_EQ(Tool({"profiles", "install", "scanner.icc"}).status, 0);
}

// The backend is asked for the requested resolution itself and does any scaling and matching. A
// failed scan is recorded with its stderr, and the test goes on with whatever could be parsed.
Pnm SaneTest::BackendScan(const std::vector<std::string>& options, int requested) {
    std::vector<std::string> arguments = {"-d", "imagenh:test:0", "--format=pnm", "--resolution",
                                          std::to_string(requested)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ProgramRun run = Scanimage(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return ParsePnm(run.out);
}

// The reference page: for 100 dpi it scans on test:0 at 150 and gives the tool "--dpi 150:100".
// The options go to scanimage and toolOptions to the tool alone.
Pnm SaneTest::PipeScan(const std::vector<std::string>& options, int requested,
                       const std::string& command, const std::vector<std::string>& toolOptions) {
    const int native = NativeFor(requested);
    std::vector<std::string> arguments = {"-d", "test:0", "--format=pnm", "--resolution",
                                          std::to_string(native)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ProgramRun scan = Scanimage(arguments);
    EXPECT_EQ(scan.status, 0) << scan.err;
    // The two dashes make the tool read the page from standard input and write its result to
    // standard output, where Run collects it.
    std::vector<std::string> tool = {command,
                                     "-",
                                     "-",
                                     "--format",
                                     "pnm",
                                     "--dpi",
                                     std::to_string(native) + ":" + std::to_string(requested)};
    tool.insert(tool.end(), toolOptions.begin(), toolOptions.end());
    ProgramRun processed = Tool(tool, scan.out);
    EXPECT_EQ(processed.status, 0) << processed.err;
    return ParsePnm(processed.out);
}
