// TIFF written straight into a file, its strips compressed on several threads, and read
// back where it lies: the same bytes and pixels as the one-thread encoding in memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "test_images.h"
#include "tool_runner.h"

namespace {

// Pages of several strips each, at every depth.
std::vector<Page> PagesOfStrips() {
    return {RandomPage(2000, 1200, 1, 1), RandomPage(1000, 700, 8, 2), RandomPage(1000, 300, 16, 3),
            RandomPage(600, 400, 24, 4), RandomPage(300, 500, 48, 5)};
}

// An unnamed scratch file.
int ScratchFile() {
    std::string pattern = ::testing::TempDir() + "/imagenh-tiff-XXXXXX";
    int descriptor = ::mkstemp(&pattern[0]);
    ::unlink(pattern.c_str());
    return descriptor;
}

std::string Contents(int descriptor) {
    std::string bytes;
    char buffer[65536];
    ::lseek(descriptor, 0, SEEK_SET);
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(count));
    return bytes;
}

// Progress that only goes forward and ends at the whole.
struct ProgressLog {
    std::vector<double> fractions;
    Progress Hear() {
        return [this](double fraction) { fractions.push_back(fraction); };
    }
    void ExpectForwardToTheEnd() const {
        ASSERT_FALSE(fractions.empty());
        for (size_t i = 1; i < fractions.size(); ++i)
            EXPECT_GE(fractions[i], fractions[i - 1]);
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    }
};

TEST(TiffFiles, StripsCompressedOnSeveralThreadsMakeTheBytesOfOneThread) {
    std::vector<Page> pages = PagesOfStrips();
    std::string inMemory = Encode(ImageFormat::Tiff, pages);
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        int file = ScratchFile();
        ASSERT_GE(file, 0);
        ProgressLog progress;
        std::string why;
        ASSERT_TRUE(EncodeTiffFile(pages, file, threads, progress.Hear(), why)) << why;
        EXPECT_EQ(Contents(file), inMemory);
        progress.ExpectForwardToTheEnd();
        ::close(file);
    }
}

TEST(TiffFiles, AFileIsReadWhereItLiesPageByPage) {
    std::vector<Page> pages = PagesOfStrips();
    int file = ScratchFile();
    ASSERT_GE(file, 0);
    std::string bytes = Encode(ImageFormat::Tiff, pages);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::vector<Page> back;
    ProgressLog progress;
    std::string why;
    ASSERT_TRUE(DecodeTiffFile(file, bytes.size(), back, progress.Hear(), why)) << why;
    ASSERT_EQ(back.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(SamePixels(back[i], pages[i])) << "page " << i;
    progress.ExpectForwardToTheEnd();
    ::close(file);
}

TEST(TiffFiles, WrittenFromTheFilesPositionOrThroughMemoryForAPipe) {
    std::vector<Page> pages = {RandomPage(40, 30, 24, 6)};
    std::string inMemory = Encode(ImageFormat::Tiff, pages);
    std::string why;
    int file = ScratchFile();
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "head", 4), 4);
    ASSERT_TRUE(EncodeTiffFile(
        pages, file, 2, [](double) {}, why))
        << why;
    ASSERT_EQ(::write(file, "tail", 4), 4);
    EXPECT_EQ(Contents(file), "head" + inMemory + "tail");
    ::close(file);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, size_t(count));
    });
    EXPECT_TRUE(EncodeTiffFile(
        pages, pipe[1], 2, [](double) {}, why))
        << why;
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    EXPECT_EQ(received, inMemory);
}

} // namespace
