// Where the image commands write, as users meet it: links, FIFOs, devices, modes and owners
// of replaced files, and outputs that would overwrite an input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Runs the scale command on one small PNG and checks where its bytes land and what becomes of the
// file system around them. The fixture writes the page before each test, and the helpers compare a
// result with it or examine a path without following links. Runs at 100 percent leave the pixels
// as they were, so the output can be compared with the input page directly. Exit status 1 stands
// for a failure while writing and 2 for a refused command line.
class OutputFileTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        WriteFile(Path("in.png"), Encode(ImageFormat::Png, {page_}));
    }
    bool HoldsThePage(const std::string& path) {
        std::vector<Page> pages = Decode(ReadFile(path));
        return pages.size() == 1 && SamePixels(pages[0], page_);
    }
    // lstat describes a link itself, not its target, which the S_ISLNK checks depend on. Should it
    // fail, the zeroed struct matches no file type.
    static struct stat Stat(const std::string& path) {
        struct stat info = {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }

    Page page_ = RandomPage(9, 7, 24, 21);
};

TEST_F(OutputFileTest, ASymbolicLinkIsFollowedAndStays) {
    ::mkdir(Path("real").c_str(), 0777);
    WriteFile(Path("real/out.png"), "old");
    // The order counts: chain.png points at relative.png, which the case before it creates. A null
    // target stands for the absolute path of the file, and real/new.png does not exist until the
    // tool writes through the dangling link.
    const struct {
        const char* link;
        const char* target; // as written in the link
        const char* file;   // what it names, from the scratch folder
    } cases[] = {
        {"absolute.png", nullptr, "real/out.png"},
        {"relative.png", "real/out.png", "real/out.png"},
        {"chain.png", "relative.png", "real/out.png"},
        {"dangling.png", "real/new.png", "real/new.png"},
    };
    for (const auto& link : cases) {
        std::string target = link.target ? link.target : Path(link.file);
        ASSERT_EQ(::symlink(target.c_str(), Path(link.link).c_str()), 0);
        ToolResult result = Run({"scale", "in.png", link.link, "--percent", "100"});
        ASSERT_EQ(result.status, 0) << link.link << ": " << result.err;
        EXPECT_TRUE(S_ISLNK(Stat(Path(link.link)).st_mode)) << link.link;
        EXPECT_TRUE(HoldsThePage(Path(link.file))) << link.link;
        // Three cases share real/out.png. Putting "old" back keeps one case's result from passing
        // for the next one's.
        WriteFile(Path(link.file), "old");
    }
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(Path("real")))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"new.png", "out.png"})); // no temporary left
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceForItsReader) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const char* format : {"png", "tiff", "ppm"}) {
        std::string received;
        // Opening a FIFO blocks until the other end is opened too, so the reader needs its own
        // thread, started before the tool. Its loop ends when read returns 0, after the last
        // writer has closed.
        std::thread reader([&] {
            int fifo = ::open(Path("pipe").c_str(), O_RDONLY);
            char buffer[4096];
            for (ssize_t count; (count = ::read(fifo, buffer, sizeof buffer)) > 0;)
                received.append(buffer, size_t(count));
            ::close(fifo);
        });
        ToolResult result =
            Run({"scale", "in.png", "pipe", "--format", format, "--percent", "100"});
        // Should the tool never open the FIFO, this lets the reader go.
        int unblock = ::open(Path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0)
            ::close(unblock);
        // The join comes before the first ASSERT, which may return from the test: destroying a
        // thread that is still joinable ends the whole program. It also makes reading received
        // free of a race.
        reader.join();
        ASSERT_EQ(result.status, 0) << format << ": " << result.err;
        EXPECT_TRUE(S_ISFIFO(Stat(Path("pipe")).st_mode));
        std::vector<Page> pages = Decode(received);
        ASSERT_EQ(pages.size(), 1u) << format;
        EXPECT_EQ(pages[0].width, page_.width) << format;
    }
}

TEST_F(OutputFileTest, LinksToStandardOutputWriteIntoIt) {
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        if (!Exists(name))
            continue;
        // These names lead to descriptor 1 of the process that opens them, here the tool, so the
        // image arrives in the captured output. The name has no extension, hence --format.
        ToolResult result = Run({"scale", "in.png", name, "--format", "png", "--percent", "100"});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        std::vector<Page> pages = Decode(result.out);
        ASSERT_EQ(pages.size(), 1u) << name;
        EXPECT_TRUE(SamePixels(pages[0], page_)) << name;
    }
}

TEST_F(OutputFileTest, AFullDeviceIsAFailureAndStaysADevice) {
    if (!S_ISCHR(Stat("/dev/full").st_mode))
        GTEST_SKIP() << "no /dev/full";
    ToolResult result =
        Run({"scale", "in.png", "/dev/full", "--format", "png", "--percent", "100"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << result.err;
    // Replacing the path by a rename, which root could do, would leave a regular file here.
    EXPECT_TRUE(S_ISCHR(Stat("/dev/full").st_mode));
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.png"}));
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndOwner) {
    for (mode_t mode : {0600, 0640, 0755}) {
        WriteFile(Path("out.png"), "old");
        ::chmod(Path("out.png").c_str(), mode);
        // Only root may give a file away; others keep their own files, tested by the mode.
        bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(Path("out.png").c_str(), 1234, 4321), 0);
        }
        ToolResult result = Run({"scale", "in.png", "out.png", "--percent", "100"});
        ASSERT_EQ(result.status, 0) << result.err;
        struct stat info = Stat(Path("out.png"));
        EXPECT_EQ(info.st_mode & 07777, mode);
        // A new file made by root would belong to root, so these ids show that the old owner and
        // group were put back.
        if (root) {
            EXPECT_EQ(info.st_uid, 1234u);
            EXPECT_EQ(info.st_gid, 4321u);
        }
        EXPECT_TRUE(HoldsThePage(Path("out.png")));
    }
}

TEST_F(OutputFileTest, ANewFileGetsTheModeTheUmaskAllows) {
    ToolResult result = Run({"scale", "in.png", "new.png", "--percent", "100"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The mask can be read only by setting another, so it is put back at once. With a mask of 022
    // the expected mode is 0666 & ~022 = 0644; a temporary file left at the 0600 of mkstemp would
    // fail.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(Stat(Path("new.png")).st_mode & 07777, 0666 & ~mask);
}

TEST_F(OutputFileTest, AnOutputThatIsAnInputNeedsForce) {
    ::mkdir(Path("out").c_str(), 0777);
    ASSERT_EQ(::link(Path("in.png").c_str(), Path("hard.png").c_str()), 0);
    ASSERT_EQ(::symlink("in.png", Path("soft.png").c_str()), 0);
    ASSERT_EQ(::symlink("..", Path("out/up").c_str()), 0);
    std::string original = ReadFile(Path("in.png"));
    // Comparing names would not catch these: they reach in.png by another spelling, a hard link, a
    // symbolic link on either side, or an output folder. out/up points to the scratch folder, so
    // out/up/in.png is the input again.
    const std::vector<std::string> cases[] = {
        {"in.png", "in.png"},       {"in.png", "./in.png"}, {"in.png", "hard.png"},
        {"in.png", "soft.png"},     {"soft.png", "in.png"}, {"-o", ".", "in.png"},
        {"-o", "out/up", "in.png"},
    };
    for (const std::vector<std::string>& operands : cases) {
        std::vector<std::string> arguments = {"scale", "--percent", "50"};
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        ToolResult result = Run(arguments);
        EXPECT_EQ(result.status, 2) << operands.back();
        EXPECT_NE(result.err.find("; give --force to replace it"), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(Path("in.png")), original) << operands.back();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"hard.png", "in.png", "soft.png"}));

    // The output goes through soft.png to in.png, which is replaced by a new file. Writing into
    // the old one in place would have changed hard.png as well.
    ToolResult forced = Run({"scale", "--percent", "100", "--force", "in.png", "soft.png"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(S_ISLNK(Stat(Path("soft.png")).st_mode));
    EXPECT_TRUE(HoldsThePage(Path("in.png")));
    EXPECT_EQ(ReadFile(Path("hard.png")), original); // the hard link keeps the old file
}

TEST_F(OutputFileTest, AFolderThatCannotHoldTheFileLeavesNothing) {
    // A regular file in the way of the folder fails for root too.
    WriteFile(Path("plain"), "not a folder");
    ToolResult result = Run({"scale", "in.png", "plain/out.png", "--percent", "100"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("plain/out.png: cannot create a file in plain: Not a directory"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.png", "plain"}));
}

} // namespace
