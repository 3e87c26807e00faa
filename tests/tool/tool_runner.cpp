/*
 * Starts the tool as a child process, feeds its standard input, collects both output streams and
 * its exit status, and offers page helpers for comparing pixels. The public run methods differ
 * only in what they pass to RunTool, which forks, redirects the three streams, sets up the child's
 * environment and folder, and then polls until both outputs have ended. A stream can be a
 * pseudo-terminal in place of a pipe, so that the tool behaves as it would for a user at a screen.
 * Everything a run writes by relative path lands in the scratch folder that SetUp creates and
 * TearDown removes.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "scratch_directory.h"

namespace fs = std::filesystem;

// The folder is checked before the colour directory is made, since with an empty `folder_` that
// path would be "/color". A fatal failure here keeps the test body from running.
void ToolTest::SetUp() {
    folder_ = CreateScratchDirectory(fs::temp_directory_path(), "imagenh-tool-").string();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(fs::create_directory(ColorDir()));
}

void ToolTest::TearDown() {
    fs::remove_all(folder_);
}

namespace {

// Swaps a pipe for a pseudo-terminal: ends[0] the side the test reads, ends[1] the tool's,
// raw so that the bytes pass unchanged.
bool TerminalInsteadOfPipe(int ends[2]) {
    int reader = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The tool's side can be opened only after grantpt and unlockpt have succeeded; both return
    // nonzero on failure, which leads to -1. O_NOCTTY keeps either side from becoming the test's
    // controlling terminal.
    int writer = reader < 0 || ::grantpt(reader) || ::unlockpt(reader)
                     ? -1
                     : ::open(::ptsname(reader), O_RDWR | O_NOCTTY);
    termios mode;
    if (writer < 0 || ::tcgetattr(writer, &mode) != 0) {
        ::close(reader);
        return false;
    }
    ::cfmakeraw(&mode);
    ::tcsetattr(writer, TCSANOW, &mode);
    ::close(ends[0]);
    ::close(ends[1]);
    // Replacing the ends in the caller's array lets RunTool treat terminal and pipe alike from
    // here on.
    ends[0] = reader;
    ends[1] = writer;
    return true;
}

// A sanitizer's report: whatever status the run ended with, it counts as a failure.
bool MentionsASanitizer(const std::string& errors) {
    for (const char* word : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "ThreadSanitizer", "MemorySanitizer", "runtime error:"})
        if (errors.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

ToolResult ToolTest::Run(const std::vector<std::string>& arguments, const std::string& input) {
    return RunTool(arguments, input, 0, Terminal::None);
}

ToolResult ToolTest::RunWithFileSizeLimit(const std::vector<std::string>& arguments, size_t bytes) {
    return RunTool(arguments, "", bytes, Terminal::None);
}

ToolResult ToolTest::RunOnTerminal(const std::vector<std::string>& arguments) {
    return RunTool(arguments, "", 0, Terminal::Output);
}

ToolResult ToolTest::RunWithErrorsOnTerminal(const std::vector<std::string>& arguments) {
    return RunTool(arguments, "", 0, Terminal::Errors);
}

// Applied in the child after the fixture's own variables and with overwriting, so a value set here
// can replace a hive path, and the last of two values for one name wins.
void ToolTest::SetEnvironment(const std::string& name, const std::string& value) {
    environment_.emplace_back(name, value);
}

// A `fileSizeLimit` of 0 means no limit. If a pipe or terminal can't be set up, the result keeps
// its status of -1, which no finished run yields.
ToolResult ToolTest::RunTool(const std::vector<std::string>& arguments, const std::string& input,
                             size_t fileSizeLimit, Terminal terminal) {
    int in[2], out[2], err[2];
    ToolResult result;
    if (::pipe(in) || ::pipe(out) || ::pipe(err) ||
        (terminal == Terminal::Output && !TerminalInsteadOfPipe(out)) ||
        (terminal == Terminal::Errors && !TerminalInsteadOfPipe(err)))
        return result;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The originals go once they are duplicated. If the child kept in[1] open, it would itself
        // be a writer of its own input and never see the end of it.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        ::setenv("IMAGENH_MACHINE_HIVE", Path("machine.hive").c_str(), 1);
        ::setenv("IMAGENH_USER_HIVE", Path("user.hive").c_str(), 1);
        ::setenv("IMAGENH_COLOR_DIR", ColorDir().c_str(), 1);
        for (const auto& variable : environment_)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        // _exit skips the exit handlers and stream buffers copied from the test process. Status
        // 127 stands for every failure before the tool runs, a failed execv included.
        if (::chdir(folder_.c_str()) != 0)
            ::_exit(127);
        if (fileSizeLimit != 0) {
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        std::vector<char*> argv;
        std::string tool = IMAGENH_TOOL;
        argv.push_back(&tool[0]);
        // execv takes pointers to non-const characters, so the arguments are copied; the copies
        // must outlive `argv`, which points into them.
        std::vector<std::string> copies(arguments);
        for (std::string& argument : copies)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    size_t written = 0;
    bool inputOpen = true;
    // With no input the pipe is closed at once, so the tool reads end of file. Otherwise writing
    // is made non-blocking: a blocking write of a large input could wait for the tool while the
    // tool waits for its full output pipe to be read.
    if (input.empty()) {
        ::close(in[1]);
        inputOpen = false;
    } else {
        ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    // Ends when both outputs have ended, not when the input is used up, because the tool may
    // finish without reading all of it.
    while (outOpen || errOpen) {
        // poll skips a negative descriptor, which takes the input out of the set once it is
        // closed.
        pollfd fds[3] = {
            {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
        ::poll(fds, 3, -1);
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            bool& open = i == 0 ? outOpen : errOpen;
            // A hang-up can arrive with data still buffered, so reading goes on until read itself
            // reports the end.
            if (open && (fds[i].revents & (POLLIN | POLLHUP))) {
                ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
                // 0 is the end of a pipe. A terminal whose other side has closed may report an
                // error instead, so that counts as the end too.
                if (count <= 0)
                    open = false;
                else
                    (i == 0 ? result.out : result.err).append(buffer, size_t(count));
            }
        }
        if (inputOpen && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A write may take only part of what is offered; `written` remembers where the next
            // one resumes.
            ssize_t count = ::write(in[1], input.data() + written, input.size() - written);
            if (count > 0)
                written += size_t(count);
            if (count < 0 || written == input.size()) {
                ::close(in[1]);
                inputOpen = false;
            }
        }
    }
    if (inputOpen)
        ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    // Waited for only after the outputs are drained, since a child blocked on a full pipe would
    // never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is reported as shells do: signal 11 becomes 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Checked here so that tests expecting a nonzero status still fail on such a report. The
    // failure isn't fatal, and the result is returned as usual.
    if (MentionsASanitizer(result.err))
        ADD_FAILURE() << "a sanitizer reported on the tool's run (status " << result.status
                      << "):\n"
                      << result.err;
    return result;
}

std::vector<std::string> ToolTest::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void ToolTest::WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ToolTest::ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool ToolTest::Exists(const std::string& path) {
    return fs::exists(path);
}

Page BlankPage(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    Page page;
    page.width = width;
    page.height = height;
    page.bitsPerPixel = bitsPerPixel;
    std::string why;
    EXPECT_TRUE(AllocatePixels(page, why)) << why;
    return page;
}

Page RandomPage(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t seed) {
    Page page = BlankPage(width, height, bitsPerPixel);
    std::mt19937 random(seed);
    // Bits rounded up to whole bytes: 37 pixels take 5 bytes at 1 bit and 111 at 24.
    size_t lineBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = page.Line(y);
        for (size_t i = 0; i < lineBytes; ++i)
            line[i] = uint8_t(random());
        // Clears the unused low bits of the last byte. For width 37, 37 % 8 is 5 and 0xff00 >> 5
        // ends in 0xf8, which keeps the top five bits.
        if (bitsPerPixel == 1 && width % 8)
            line[lineBytes - 1] &= uint8_t(0xff00 >> (width % 8));
    }
    return page;
}

bool SamePixels(const Page& a, const Page& b) {
    if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel)
        return false;
    // Whole bytes are compared at once and leftover bits under a mask: 37 pixels at 1 bit are 4
    // full bytes and 5 bits.
    size_t fullBytes = size_t(a.width) * a.bitsPerPixel / 8;
    uint32_t restBits = a.width * a.bitsPerPixel % 8;
    for (uint32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.Line(y), b.Line(y), fullBytes) != 0)
            return false;
        uint8_t mask = uint8_t(0xff00 >> restBits);
        // `restBits` is tested first, because without leftover bits the index `fullBytes` lies
        // past the last pixel.
        if (restBits && ((a.Line(y)[fullBytes] ^ b.Line(y)[fullBytes]) & mask))
            return false;
    }
    return true;
}
