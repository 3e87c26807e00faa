// TIFF written straight into a file, its strips compressed on several threads, and read
// back where it lies, and PNM written page by page: the same bytes and pixels as the
// one-thread encoding in memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "image/tiff_pages.h"
#include "test_images.h"
#include "tool_runner.h"

namespace {

// Pages of several strips each, at every depth.
std::vector<Page> PagesOfStrips() {
    // Unpadded, the pages come to between 300,000 bytes (2000x1200 at 1 bit) and 900,000 (300x500
    // at 48 bits).
    return {RandomPage(2000, 1200, 1, 1), RandomPage(1000, 700, 8, 2), RandomPage(1000, 300, 16, 3),
            RandomPage(600, 400, 24, 4), RandomPage(300, 500, 48, 5)};
}

// An unnamed scratch file.
int ScratchFile() {
    // mkstemp writes the final name over the X's, so it needs a modifiable string. The name is
    // removed at once; the data lives until the descriptor is closed, and a test that stops early
    // leaves no file. On failure the result is negative, which callers check.
    std::string pattern = ::testing::TempDir() + "/imagenh-tiff-XXXXXX";
    int descriptor = ::mkstemp(&pattern[0]);
    ::unlink(pattern.c_str());
    return descriptor;
}

// Reads from the start wherever the file position was, and leaves it at the end. A read error ends
// the loop just as the end of the file does.
std::string Contents(int descriptor) {
    std::string bytes;
    char buffer[65536];
    ::lseek(descriptor, 0, SEEK_SET);
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(count));
    return bytes;
}

// The order the writer is used in: open with the number of pages, write each page, then close. The
// first failure ends it, with the reason in why.
bool WriteTiff(const std::vector<Page>& pages, int descriptor, unsigned threads, std::string& why) {
    TiffWriter writer;
    if (!writer.OpenFile(descriptor, pages.size(), why))
        return false;
    for (const Page& page : pages)
        if (!writer.Write(
                page, threads, [](double) {}, why))
            return false;
    return writer.Close(why);
}

// Progress that only goes forward and ends at the whole.
struct ProgressLog {
    std::vector<double> fractions;
    // The callback points at this log, which therefore has to outlive the call it is passed to.
    Progress Hear() {
        return [this](double fraction) { fractions.push_back(fraction); };
    }
    void ExpectForwardToTheEnd() const {
        // Stops before back() is asked of an empty list.
        ASSERT_FALSE(fractions.empty());
        for (size_t i = 1; i < fractions.size(); ++i)
            EXPECT_GE(fractions[i], fractions[i - 1]);
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    }
};

TEST(TiffFiles, StripsCompressedOnSeveralThreadsMakeTheBytesOfOneThread) {
    std::vector<Page> pages = PagesOfStrips();
    // The reference is what the in-memory encoder makes. One thread is tried as well, so the path
    // through the file is checked apart from the threading.
    std::string inMemory = Encode(ImageFormat::Tiff, pages);
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        int file = ScratchFile();
        ASSERT_GE(file, 0);
        TiffWriter writer;
        std::string why;
        ASSERT_TRUE(writer.OpenFile(file, pages.size(), why)) << why;
        for (const Page& page : pages) {
            // A new log for every page, as each page's progress runs to 1.0 by itself.
            ProgressLog progress;
            ASSERT_TRUE(writer.Write(page, threads, progress.Hear(), why)) << why;
            progress.ExpectForwardToTheEnd();
        }
        ASSERT_TRUE(writer.Close(why)) << why;
        EXPECT_EQ(Contents(file), inMemory);
        ::close(file);
    }
}

TEST(TiffFiles, AFileIsReadWhereItLiesPageByPage) {
    std::vector<Page> pages = PagesOfStrips();
    int file = ScratchFile();
    ASSERT_GE(file, 0);
    std::string bytes = Encode(ImageFormat::Tiff, pages);
    // This leaves the file position at the end, and the test does not rewind: the reader has to
    // find the start by itself.
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    TiffReader reader;
    std::string why;
    ASSERT_TRUE(reader.OpenFile(file, bytes.size(), why)) << why;
    EXPECT_EQ(reader.PageCount(), pages.size());
    for (const Page& expected : pages) {
        Page page;
        ProgressLog progress;
        ASSERT_TRUE(reader.Next(page, progress.Hear(), why)) << why;
        EXPECT_TRUE(SamePixels(page, expected));
        progress.ExpectForwardToTheEnd();
    }
    Page after;
    // The end of the pages is a false result with an empty reason; a non-empty reason would mean
    // an error.
    EXPECT_FALSE(reader.Next(
        after, [](double) {}, why));
    EXPECT_EQ(why, "");
    ::close(file);
}

TEST(TiffFiles, WrittenFromTheFilesPositionOrThroughMemoryForAPipe) {
    std::vector<Page> pages = {RandomPage(40, 30, 24, 6)};
    std::string inMemory = Encode(ImageFormat::Tiff, pages);
    std::string why;
    int file = ScratchFile();
    ASSERT_GE(file, 0);
    // The TIFF starts at byte 4 and yet has to equal the in-memory bytes, so the offsets inside it
    // count from where it starts. Closing must leave the position right behind it, or "tail" would
    // land in the wrong place.
    ASSERT_EQ(::write(file, "head", 4), 4);
    ASSERT_TRUE(WriteTiff(pages, file, 2, why)) << why;
    ASSERT_EQ(::write(file, "tail", 4), 4);
    EXPECT_EQ(Contents(file), "head" + inMemory + "tail");
    ::close(file);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::string received;
    // Drains the pipe while the writer runs; with nobody reading, a write larger than the pipe's
    // buffer would block.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, size_t(count));
    });
    // EXPECT and not ASSERT: returning early would destroy a thread that was not joined and end
    // the program. The write end is closed before the join because the reader sees the end only
    // then.
    EXPECT_TRUE(WriteTiff(pages, pipe[1], 2, why)) << why;
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    EXPECT_EQ(received, inMemory);
}

using TiffPagesTest = ToolTest;

TEST_F(TiffPagesTest, APageThatCannotBeReadAfterOthersWereWrittenLeavesTheOldOutput) {
    std::string bytes =
        Encode(ImageFormat::Tiff, {RandomPage(300, 200, 24, 1), RandomPage(300, 200, 24, 2)});
    // The second page's directory and its values come last; without their end the chain
    // breaks there.
    WriteFile(Path("in.tif"), bytes.substr(0, bytes.size() - 32));
    WriteFile(Path("out.tif"), "the old output");
    // Listed before the run, so a temporary file left behind by the failure would show as a
    // difference.
    std::vector<std::string> before = Files();
    ToolResult result = Run({"scale", "in.tif", "out.tif", "--percent", "50"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("in.tif: corrupt TIFF after page 1"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(Path("out.tif")), "the old output");
    EXPECT_EQ(Files(), before);
}

TEST_F(TiffPagesTest, PnmIsWrittenPieceByPieceAsInMemory) {
    // At 100 percent the pixels have to come through unchanged, so the encoding of the source
    // pages is the expected output.
    std::vector<Page> pages = {RandomPage(2000, 1200, 1, 1), RandomPage(1000, 300, 16, 2),
                               RandomPage(600, 400, 24, 3)};
    WriteFile(Path("in.tif"), Encode(ImageFormat::Tiff, pages));
    ToolResult toFile = Run({"scale", "in.tif", "out.pnm", "--percent", "100"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(ReadFile(Path("out.pnm")), Encode(ImageFormat::Pnm, pages));
    // "-" has no extension to tell the format from, so it is named.
    ToolResult toOutput = Run({"scale", "in.tif", "-", "--format", "pnm", "--percent", "100"});
    ASSERT_EQ(toOutput.status, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, Encode(ImageFormat::Pnm, pages));
}

} // namespace
