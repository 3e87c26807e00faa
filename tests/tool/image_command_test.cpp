// The image subcommands as a user runs them: operands, formats, standard streams, batches,
// and the failures (usage errors exit 2; bad files exit 1, name the file, and leave no
// output behind).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Runs the tool's commands on small generated images and judges them by exit status, by the text
// on both output streams and by the files left behind. A test puts its inputs in place with
// MakeImage or WriteFile, calls Run with the arguments, and decodes what came out to compare it
// with the page it began with. The conversions that succeed run at 100 percent, so their pixels
// must come back exactly. Failing runs are matched on a part of the message, not on the full text.
class ImageCommandTest : public ToolTest {
  protected:
    void MakeImage(const std::string& name, ImageFormat format, const std::vector<Page>& pages) {
        WriteFile(Path(name), Encode(format, pages));
    }
};

TEST_F(ImageCommandTest, ConvertsBetweenFormatsByExtensionKeepingPixels) {
    // 48 bits a pixel, so a conversion that passed through 8-bit samples on the way would show in
    // the comparison.
    Page page = RandomPage(17, 5, 48, 4);
    MakeImage("in.png", ImageFormat::Png, {page});
    for (const char* out : {"out.tif", "out.ppm", "out.pnm", "out.png"}) {
        ToolResult result = Run({"scale", "in.png", out, "--percent", "100"});
        ASSERT_EQ(result.status, 0) << out << ": " << result.err;
        EXPECT_TRUE(SamePixels(Decode(ReadFile(Path(out)))[0], page)) << out;
    }
}

TEST_F(ImageCommandTest, ReadsStandardInputAndWritesStandardOutputWithFormat) {
    Page page = RandomPage(6, 6, 8, 5);
    // Neither "-" has an extension, so the output's format must come from --format and the input's
    // from its bytes.
    ToolResult result = Run({"scale", "-", "-", "--format", "pgm", "--percent", "100"},
                            Encode(ImageFormat::Png, {page}));
    ASSERT_EQ(result.status, 0) << result.err;
    // P5 opens a binary PGM, so the image must start at the first byte, with no other text before
    // it.
    EXPECT_EQ(result.out.substr(0, 2), "P5");
    EXPECT_TRUE(SamePixels(Decode(result.out)[0], page));
}

TEST_F(ImageCommandTest, BatchWritesEachInputIntoTheFolderOnSeveralThreads) {
    ::mkdir(Path("out").c_str(), 0777);
    std::vector<std::string> arguments = {"scale",     "-o",  "out",      "-j",  "3",
                                          "--percent", "100", "--format", "tiff"};
    for (int i = 0; i < 5; ++i) {
        std::string name = "in" + std::to_string(i) + ".pgm";
        // Passing i makes the pages differ, so an output stored under another input's name would
        // be found. The pages are not kept: the check below builds them again, which needs
        // RandomPage to give the same page for the same arguments.
        MakeImage(name, ImageFormat::Pgm, {RandomPage(8, 3, 8, i)});
        arguments.push_back(name);
    }
    ToolResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, ""); // not a terminal: no progress bar
    // The extension follows --format rather than the input: in0.pgm becomes out/in0.tif.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(SamePixels(Decode(ReadFile(Path("out/in" + std::to_string(i) + ".tif")))[0],
                               RandomPage(8, 3, 8, i)));
}

TEST_F(ImageCommandTest, OneBadImageInABatchFailsOnlyThatImage) {
    ::mkdir(Path("out").c_str(), 0777);
    MakeImage("good.png", ImageFormat::Png, {RandomPage(8, 3, 24, 1)});
    WriteFile(Path("bad.png"), "not an image");
    ToolResult result = Run({"scale", "--percent", "100", "-o", "out", "good.png", "bad.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.png: not a PNG, TIFF, JPEG or PNM image"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 image of 2 failed"), std::string::npos) << result.err;
    EXPECT_TRUE(Exists(Path("out/good.png")));
    EXPECT_FALSE(Exists(Path("out/bad.png")));
}

struct UsageCase {
    std::vector<std::string> arguments;
    const char* message;
};

// None of the images named here is created. A missing input gives status 1, as the failure test
// below shows, so status 2 also means that the arguments are refused before an image is opened.
TEST_F(ImageCommandTest, UsageErrorsExitTwoWithTheCause) {
    // Some values have the right shape but not the right range, such as 0x10 with its zero width.
    // The -5 looks like an option, yet --percent must take it as its value. The message for -j 0
    // goes by the long name, --jobs.
    const UsageCase cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"scale", "a.png", "b.png"}, "needs --size WxH, --percent P or --dpi [FROM:]TO"},
        {{"scale", "a.png", "--size", "10x10"}, "needs an input and an output file"},
        {{"scale", "a.png", "b.png", "c.png", "--size", "10x10"}, "several inputs need -o DIR"},
        {{"scale", "a.png", "b.png", "--size", "10"}, "--size wants WIDTHxHEIGHT"},
        {{"scale", "a.png", "b.png", "--size", "0x10"}, "--size wants WIDTHxHEIGHT"},
        {{"scale", "a.png", "b.png", "--percent", "-5"}, "--percent wants a positive number"},
        {{"scale", "a.png", "b.png", "--dpi", "600:"}, "--dpi wants [FROM:]TO"},
        {{"scale", "a.png", "b.png", "--dpi", "x"}, "--dpi wants [FROM:]TO"},
        {{"scale", "a.png", "b.png", "--dpi", "600:300", "--percent", "5"}, "only one of"},
        {{"scale", "a.png", "b.gif", "--percent", "5"},
         "cannot tell the output format from 'b.gif'"},
        {{"scale", "a.png", "-", "--percent", "5"}, "writing to standard output needs --format"},
        {{"scale", "a.png", "b.png", "--percent", "5", "--format", "gif"},
         "unknown --format 'gif'"},
        {{"scale", "a.png", "b.png", "--percent", "5", "--bogus"}, "unknown option '--bogus'"},
        {{"scale", "a.png", "b.png", "--percent"}, "option --percent needs a value"},
        {{"scale", "a.png", "--percent", "5", "-o", "nowhere"}, "-o nowhere: not a directory"},
        {{"scale", "a.png", "b.png", "--percent", "5", "-j", "0"}, "--jobs wants a number"},
    };
    for (const UsageCase& usage : cases) {
        ToolResult result = Run(usage.arguments);
        EXPECT_EQ(result.status, 2) << usage.message;
        EXPECT_NE(result.err.find(usage.message), std::string::npos) << result.err;
    }
}

TEST_F(ImageCommandTest, FailuresNameTheFileAndLeaveNoOutput) {
    Page rgb = RandomPage(30, 30, 24, 3);
    std::string png = Encode(ImageFormat::Png, {rgb});
    // Takes off the 12 bytes of the closing IEND chunk and 28 more before it, while the start of
    // the file stays that of a valid PNG.
    WriteFile(Path("truncated.png"), png.substr(0, png.size() - 40));
    // A header without pixels that claims 100000 x 100000 x 3 bytes, or 30 GB, so the refusal has
    // to come from the header's numbers.
    WriteFile(Path("huge.ppm"), "P6\n100000 100000\n255\n");
    MakeImage("two.tif", ImageFormat::Tiff, {rgb, rgb});
    MakeImage("good.png", ImageFormat::Png, {rgb});
    // One pixel wider than the 65536 named in the last case's message.
    MakeImage("wide.pgm", ImageFormat::Pgm, {RandomPage(65537, 1, 16, 1)});
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"scale", "missing.png", "out.png", "--percent", "50"},
         "missing.png: cannot open: No such file"},
        {{"scale", "truncated.png", "out.png", "--percent", "50"}, "truncated.png: corrupt PNG"},
        {{"scale", "huge.ppm", "out.png", "--percent", "50"}, "huge.ppm: the image is too large"},
        {{"scale", "two.tif", "out.png", "--percent", "100"}, "out.png: PNG holds one page"},
        {{"scale", "good.png", "nofolder/out.png", "--percent", "100"},
         "nofolder/out.png: cannot create"},
        {{"scale", "good.png", "out.png", "--size", "100000x100000"},
         "good.png: cannot scale to that size"},
        {{"scale", "wide.pgm", "out.png", "--size", "100x1"},
         "wide.pgm: cannot shrink the width of a 16-bit grey image wider than 65536 pixels"},
    };
    // Taken once the inputs are in place. Comparing the list after a run finds a leftover under
    // another name, such as a temporary file, as well as out.png.
    std::vector<std::string> before = Files();
    for (const auto& failure : cases) {
        ToolResult result = Run(failure.arguments);
        EXPECT_EQ(result.status, 1) << failure.message;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        EXPECT_EQ(Files(), before) << failure.message;
    }
}

TEST_F(ImageCommandTest, AnUnwritableFolderLeavesTheOldOutputInPlace) {
    ::mkdir(Path("locked").c_str(), 0777);
    WriteFile(Path("locked/out.png"), "old");
    // These are 64 x 64 x 3 = 12288 bytes of random samples, which hardly shrink under
    // compression, so the output cannot be finished within the limit set below.
    MakeImage("in.png", ImageFormat::Png, {RandomPage(64, 64, 24, 1)});
    const std::vector<std::string> command = {"scale", "in.png", "locked/out.png", "--percent",
                                              "100"};
    // Root writes into read-only folders, so the write is made to fail by a limit on the
    // size of the files the tool writes too, which holds for root as well.
    ToolResult limited = RunWithFileSizeLimit(command, 16);
    EXPECT_EQ(limited.status, 1);
    // The size limit stops the tool while it writes, hence "cannot write"; the read-only folder
    // below stops it earlier, at "cannot create".
    EXPECT_NE(limited.err.find("locked/out.png: cannot write"), std::string::npos) << limited.err;
    EXPECT_EQ(ReadFile(Path("locked/out.png")), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("locked")),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file is left";

    // The folder is read-only for the run alone: its mode is put back before the checks, so it can
    // be emptied whatever they find. The mode of out.png itself is not changed, so "cannot create"
    // shows that the tool starts a new file beside it instead of writing over it.
    if (::geteuid() != 0) {
        ::chmod(Path("locked").c_str(), 0555);
        ToolResult result = Run(command);
        ::chmod(Path("locked").c_str(), 0777);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("locked/out.png: cannot create"), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(Path("locked/out.png")), "old");
    }
}

TEST_F(ImageCommandTest, HelpAndVersion) {
    EXPECT_EQ(Run({"--version"}).out, "imagenh 1.2.1.1\n");
    for (const char* command : {"scale", "match", "process", "settings", "profiles"}) {
        ToolResult result = Run({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        // rfind from position 0 can match nowhere but at the start, so 0 means that the help
        // begins with this usage line.
        EXPECT_EQ(result.out.rfind(std::string("Usage: imagenh ") + command, 0), 0u) << result.out;
    }
    EXPECT_EQ(Run({"--help"}).out.rfind("Usage: imagenh COMMAND", 0), 0u);
}

TEST_F(ImageCommandTest, HelpNamesTheOptionsOfWhatIsWritten) {
    for (const char* command : {"scale", "match"}) {
        std::string help = Run({command, "--help"}).out;
        for (const char* option : {"--force", "--flatten", "--mode", "--threshold", "--compression",
                                   "--compression-level"})
            EXPECT_NE(help.find(option), std::string::npos) << command << " " << option;
    }
    EXPECT_NE(Run({"scale", "--help"}).out.find("--dpi [FROM:]TO"), std::string::npos);
}

} // namespace
