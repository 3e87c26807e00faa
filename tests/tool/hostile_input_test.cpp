// The tool against hostile inputs and a hostile environment: pages and streams beyond the
// memory limit, memory that runs out, standard output that cannot be written, signals
// during a write, long names, narrow umasks and absurd option values. Each row says how
// the tool must end, what it must say, how much memory it may take, and that it leaves
// nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "test_images.h"
#include "tool_runner.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IMAGENH_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define IMAGENH_TEST_SANITIZED 1
#endif
#endif

namespace {

// Sanitizers reserve address space and shadow memory of their own: a child's address
// space cannot be limited under them, and its peak memory says nothing of the tool's.
#ifdef IMAGENH_TEST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr long kMiB = 1024 * 1024;

enum class Input { None, DevZero, EndlessPng };
enum class Output { Null, Full, Closed };

struct Launch {
    std::vector<std::string> arguments;
    Input input = Input::None;
    Output output = Output::Null;
    long addressSpace = 0; // bytes; 0 leaves it unlimited
    mode_t umask = 022;
};

struct Outcome {
    int status = -1; // the exit status, or 128 + the signal that ended the tool
    std::string err;
    long peakBytes = 0; // the largest resident set the tool reached
};

class HostileInputTest : public ToolTest {
  protected:
    // Starts the tool as `launch` says, with its messages going to `errors`.
    pid_t Start(const Launch& launch, FILE* errors) {
        int feed[2] = {-1, -1};
        if (launch.input == Input::EndlessPng && ::pipe2(feed, O_CLOEXEC) != 0)
            return -1;
        pid_t child = ::fork();
        if (child == 0) {
            if (launch.input == Input::EndlessPng)
                ::dup2(feed[0], 0);
            else
                ::dup2(::open(launch.input == Input::DevZero ? "/dev/zero" : "/dev/null", O_RDONLY),
                       0);
            if (launch.output == Output::Closed)
                ::close(1);
            else
                ::dup2(::open(launch.output == Output::Full ? "/dev/full" : "/dev/null", O_WRONLY),
                       1);
            ::dup2(::fileno(errors), 2);
            if (launch.input == Input::EndlessPng) {
                ::close(feed[0]);
                ::close(feed[1]);
            }
            ::umask(launch.umask);
            ::setenv("IMAGENH_MACHINE_HIVE", Path("machine.hive").c_str(), 1);
            ::setenv("IMAGENH_USER_HIVE", Path("user.hive").c_str(), 1);
            ::setenv("IMAGENH_COLOR_DIR", ColorDir().c_str(), 1);
            rlimit space{rlim_t(launch.addressSpace), rlim_t(launch.addressSpace)};
            if (::chdir(Path(".").c_str()) != 0 ||
                (launch.addressSpace && ::setrlimit(RLIMIT_AS, &space) != 0))
                ::_exit(127);
            std::vector<std::string> copies = launch.arguments;
            std::string tool = IMAGENH_TOOL;
            std::vector<char*> argv = {&tool[0]};
            for (std::string& argument : copies)
                argv.push_back(&argument[0]);
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        if (launch.input == Input::EndlessPng) {
            ::close(feed[0]);
            // A PNG's signature, then zeros until the tool stops reading.
            std::thread([writer = feed[1]] {
                // The tool stops reading by closing the pipe: EPIPE here, not SIGPIPE.
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
                static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
                std::vector<uint8_t> zeros(1 << 16);
                bool open = ::write(writer, signature, sizeof signature) > 0;
                while (open)
                    open = ::write(writer, zeros.data(), zeros.size()) > 0;
                ::close(writer);
            }).detach();
        }
        return child;
    }

    static Outcome Finish(pid_t child, FILE* errors) {
        Outcome outcome;
        int status = 0;
        rusage usage = {};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
            return outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.peakBytes = usage.ru_maxrss * 1024;
        std::fflush(errors);
        std::rewind(errors);
        char buffer[4096];
        for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, errors)) > 0;)
            outcome.err.append(buffer, count);
        return outcome;
    }

    Outcome RunHostile(const Launch& launch) {
        FILE* errors = std::tmpfile();
        Outcome outcome = Finish(Start(launch, errors), errors);
        std::fclose(errors);
        return outcome;
    }

    // Hidden files the tool left in the scratch folder: its temporary files.
    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> hidden;
        for (const std::string& name : Files())
            if (name[0] == '.')
                hidden.push_back(name);
        return hidden;
    }
};

// A page of stripes; its size matters, not its pixels.
Page FlatPage(uint32_t width, uint32_t height, uint32_t bitsPerPixel = 24) {
    Page page = BlankPage(width, height, bitsPerPixel);
    for (size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = uint8_t(i % 3 * 60);
    return page;
}

TEST_F(HostileInputTest, EachHostileInputEndsAsItShouldAndLeavesNothing) {
    // 1000x1000 RGB: 2.9 MiB of pixels, a few KiB as Deflate TIFF, read where it lies.
    WriteFile(Path("page.tif"), Encode(ImageFormat::Tiff, {FlatPage(1000, 1000)}));
    // 1000x1000 grey: 0.95 MiB, 2.9 MiB once made RGB.
    WriteFile(Path("grey.tif"), Encode(ImageFormat::Tiff, {FlatPage(1000, 1000, 8)}));
    // 2000x2000 RGB: 11.4 MiB, read whole.
    WriteFile(Path("page.ppm"), Encode(ImageFormat::Ppm, {FlatPage(2000, 2000)}));
    ASSERT_EQ(Run({"settings", "set", "Demo", "Resolution", "dword", "300"}).status, 0);
    const std::string longName = std::string(251, 'n') + ".tif";
    struct Row {
        const char* what;
        Launch launch;
        int status;
        const char* message; // in standard error; nullptr when nothing need be said
        long peakMiB;        // 0 when the row does not bound it
        const char* output;  // a file that must exist afterwards, or nullptr for none
    };
    const Row rows[] = {
        {"a page beyond --limit-memory",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "2MiB"}},
         1,
         "needs 2.9 MiB, more than the memory limit of 2 MiB (--limit-memory)",
         40,
         nullptr},
        {"a page and its scaled copy beyond --limit-memory",
         {{"scale", "page.tif", "out.tif", "--percent", "200", "--limit-memory", "12MiB"}},
         1,
         "scaling to 2000x2000 needs 14.3 MiB, more than the memory limit of 12 MiB",
         40,
         nullptr},
        {"a page and the page made from it beyond --limit-memory",
         {{"scale", "grey.tif", "out.tif", "--percent", "100", "--mode", "color", "--limit-memory",
           "3MiB"}},
         1,
         "converting the page needs 3.8 MiB, more than the memory limit of 3 MiB",
         40,
         nullptr},
        {"a file read whole beyond --limit-memory",
         {{"scale", "page.ppm", "out.png", "--percent", "50", "--limit-memory", "8MiB"}},
         1,
         "page.ppm: the file is larger than the memory limit of 8 MiB (--limit-memory)",
         40,
         nullptr},
        {"/dev/zero as the input",
         {{"scale", "/dev/zero", "out.png", "--percent", "50"}},
         1,
         "/dev/zero: not a PNG, TIFF, JPEG or PNM image",
         40,
         nullptr},
        {"/dev/zero on standard input",
         {{"scale", "-", "out.png", "--percent", "50"}, Input::DevZero},
         1,
         "standard input: not a PNG, TIFF, JPEG or PNM image",
         40,
         nullptr},
        {"an endless PNG on a pipe",
         {{"scale", "-", "out.png", "--percent", "50", "--limit-memory", "16MiB"},
          Input::EndlessPng},
         1,
         "standard input: the file is larger than the memory limit of 16 MiB",
         80,
         nullptr},
        {"an endless PNG on a pipe, the default limit under ulimit -v",
         {{"scale", "-", "out.png", "--percent", "50"},
          Input::EndlessPng,
          Output::Null,
          256 * kMiB},
         1,
         "standard input: the file is larger than the memory limit of 64 MiB",
         0,
         nullptr},
        {"memory that runs out",
         {{"scale", "page.ppm", "-", "--format", "ppm", "--percent", "300", "-j", "1",
           "--limit-memory", "4GiB"},
          Input::None,
          Output::Null,
          320 * kMiB},
         1,
         "page.ppm: not enough memory",
         0,
         nullptr},
        {"--dpi 1e30:1e30",
         {{"scale", "page.tif", "out.tif", "--dpi", "1e30:1e30"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--dpi 0", {{"scale", "page.tif", "out.tif", "--dpi", "0"}}, 2, "--dpi wants", 0, nullptr},
        {"--dpi -300",
         {{"scale", "page.tif", "out.tif", "--dpi", "-300"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--dpi nan",
         {{"scale", "page.tif", "out.tif", "--dpi", "nan"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--dpi 300:inf",
         {{"scale", "page.tif", "out.tif", "--dpi", "300:inf"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--dpi 0.5",
         {{"scale", "page.tif", "out.tif", "--dpi", "0.5"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--dpi 2000000",
         {{"scale", "page.tif", "out.tif", "--dpi", "2000000:300"}},
         2,
         "--dpi wants",
         0,
         nullptr},
        {"--limit-memory 0",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "0"}},
         2,
         "--limit-memory wants",
         0,
         nullptr},
        {"--limit-memory 12XB",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "12XB"}},
         2,
         "--limit-memory wants",
         0,
         nullptr},
        {"--limit-memory -1",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "-1"}},
         2,
         "--limit-memory wants",
         0,
         nullptr},
        {"--limit-memory 1.2.3G",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "1.2.3G"}},
         2,
         "--limit-memory wants",
         0,
         nullptr},
        {"--limit-memory 9999999TiB",
         {{"scale", "page.tif", "out.tif", "--percent", "50", "--limit-memory", "9999999TiB"}},
         2,
         "--limit-memory wants",
         0,
         nullptr},
        {"--help to /dev/full",
         {{"--help"}, Input::None, Output::Full},
         1,
         "cannot write to standard output: No space left on device",
         0,
         nullptr},
        {"--version to a closed descriptor",
         {{"--version"}, Input::None, Output::Closed},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"scale --help to a closed descriptor",
         {{"scale", "--help"}, Input::None, Output::Closed},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"settings list to /dev/full",
         {{"settings", "list", "Demo"}, Input::None, Output::Full},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"settings get to a closed descriptor",
         {{"settings", "get", "Demo", "Resolution"}, Input::None, Output::Closed},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"profiles list to /dev/full",
         {{"profiles", "list"}, Input::None, Output::Full},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"profiles show to a closed descriptor",
         {{"profiles", "show", "sRGB Color Space Profile.icm"}, Input::None, Output::Closed},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"an image to /dev/full",
         {{"scale", "page.tif", "-", "--format", "tiff", "--percent", "50"},
          Input::None,
          Output::Full},
         1,
         "cannot write to standard output",
         0,
         nullptr},
        {"an output name of 255 bytes",
         {{"scale", "page.tif", longName, "--percent", "10"}},
         0,
         nullptr,
         0,
         longName.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (kSanitized && row.launch.addressSpace)
            continue;
        Outcome outcome = RunHostile(row.launch);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        if (row.message) {
            EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        }
        if (!kSanitized && row.peakMiB) {
            EXPECT_LT(outcome.peakBytes, row.peakMiB * kMiB);
        }
        EXPECT_TRUE(HiddenFiles().empty());
        EXPECT_FALSE(Exists(Path("out.tif")) || Exists(Path("out.png")));
        if (row.output) {
            EXPECT_TRUE(Exists(Path(row.output)));
        }
    }
}

// A signal while an output is being written removes its temporary file, leaves the old
// output as it was, and ends the tool as the signal would.
class SignalDuringWriteTest : public HostileInputTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringWriteTest, RemovesTheTemporaryFileAndKeepsTheOldOutput) {
    const int signal = GetParam();
    // Four pages of noise, compressed at the slowest level: long enough a write to catch.
    std::vector<Page> pages;
    for (uint32_t i = 0; i < 4; ++i)
        pages.push_back(RandomPage(1200, 1200, 24, i + 1));
    WriteFile(Path("noise.ppm"), Encode(ImageFormat::Ppm, pages));
    const std::string old = "the old output";
    WriteFile(Path("out.tif"), old);
    FILE* errors = std::tmpfile();
    pid_t child = Start({{"scale", "noise.ppm", "out.tif", "--percent", "100", "-j", "1",
                          "--compression-level", "9"}},
                        errors);
    ASSERT_GT(child, 0);
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
        if (HiddenFiles().empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        // Stopped first, so that the file is known to be there when the signal comes.
        int stopped = 0;
        ::kill(child, SIGSTOP);
        ::waitpid(child, &stopped, WUNTRACED);
        caught = WIFSTOPPED(stopped) && !HiddenFiles().empty();
        ::kill(child, caught ? signal : SIGCONT);
        if (caught)
            ::kill(child, SIGCONT);
    }
    Outcome outcome = Finish(child, errors);
    std::fclose(errors);
    ASSERT_TRUE(caught) << "the write ended before a signal could be sent: " << outcome.err;
    EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
    EXPECT_TRUE(HiddenFiles().empty());
    EXPECT_EQ(ReadFile(Path("out.tif")), old);
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalDuringWriteTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE));

// Files of the shared colour directory are for every user, whatever the umask of the one
// who made them.
TEST_F(HostileInputTest, SharedProfilesAreReadableByAllUnderANarrowUmask) {
    Bytes profile = RgbProfile();
    WriteFile(Path("mine.icc"), AsString(profile));
    Launch install{{"profiles", "install", "mine.icc"}};
    install.umask = 077;
    ASSERT_EQ(RunHostile(install).status, 0);
    for (const char* name : {"sRGB Color Space Profile.icm", "mine.icc"}) {
        struct stat info = {};
        ASSERT_EQ(::stat((ColorDir() + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0644u) << name;
    }
}

// One bound for profiles: what matching would refuse is not installed.
TEST_F(HostileInputTest, AProfileLargerThanMatchingTakesIsNotInstalled) {
    Bytes profile = RgbProfile();
    const uint32_t size = (64u << 20) + 4096;
    for (int i = 0; i < 4; ++i)
        profile[size_t(i)] = uint8_t(size >> (24 - 8 * i));
    WriteFile(Path("huge.icc"), AsString(profile));
    ASSERT_EQ(::truncate(Path("huge.icc").c_str(), off_t(size)), 0);
    Outcome outcome = RunHostile({{"profiles", "install", "huge.icc"}});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("larger than 64 MiB"), std::string::npos) << outcome.err;
    EXPECT_FALSE(Exists(ColorDir() + "/huge.icc"));
}

} // namespace
