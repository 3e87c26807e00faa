/*
 * Checks the file search calls that the library's profile search relies on: which entries a
 * pattern yields, which errors failures leave, and whether handles are closed. Search runs a whole
 * enumeration from first call to close and hands back plain entries. Tests of failures and of open
 * handles call the functions directly, because Search hides both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leak_check.h"
#include "platform_leg.h"
#include "scratch_directory.h"
#include "win32.h"

namespace {

// What the tests compare of a found entry; size is the low half of the file size, enough for files
// under 4 GB.
struct Entry {
    std::string name;
    bool directory;
    DWORD size;
};

// Lists what the pattern finds, without the two dot entries. A failed start gives an empty list,
// so the reason has to be read from GetLastError.
std::vector<Entry> Search(const std::string& pattern) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..")
            entries.push_back(
                {name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, data.nFileSizeLow});
    } while (FindNextFileA(search, &data));
    // The error tells the regular end of the list from a broken search. It is read before
    // FindClose, which may change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return entries;
}

TEST(FindFile, ListsEveryEntryInNameOrderWithAttributesAndSizes) {
    STAND_IN_ONLY("entries come in name order, as NTFS reports them; Wine lists the host's order");
    OpenCountsSnapshot counts;
    ScratchDirectory dir;
    dir.WriteFile("b.icm", "12345");
    dir.WriteFile("A.txt", "");
    dir.WriteFile("noext", "x");
    dir.WriteFile("sub/inner.icm", "inner");
    // The pattern "*.*" also matches "noext", which has no dot, and lists "sub" but not the file
    // inside it, hence four entries with either separator.
    for (const char* separator : {"\\", "/"}) {
        std::vector<Entry> entries = Search(dir.path().string() + separator + "*.*");
        ASSERT_EQ(entries.size(), 4u) << separator;
        EXPECT_EQ(entries[0].name, "A.txt");
        EXPECT_EQ(entries[1].name, "b.icm");
        EXPECT_EQ(entries[1].size, 5u);
        EXPECT_FALSE(entries[1].directory);
        EXPECT_EQ(entries[2].name, "noext");
        EXPECT_EQ(entries[3].name, "sub");
        EXPECT_TRUE(entries[3].directory);
    }
    counts.Verify();
}

TEST(FindFile, PatternSelectsNames) {
    ScratchDirectory dir;
    dir.WriteFile("one.icm", "");
    dir.WriteFile("two.icc", "");
    std::vector<Entry> entries = Search(dir.path().string() + "\\*.icm");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "one.icm");
}

TEST(FindFile, FailuresGiveInvalidHandleAndAnError) {
    OpenCountsSnapshot counts;
    ScratchDirectory dir;
    WIN32_FIND_DATAA data;
    // A missing directory and a directory without a match give different errors, path not found
    // and file not found.
    EXPECT_EQ(FindFirstFileA((dir.path().string() + "\\missing\\*.*").c_str(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA((dir.path().string() + "\\*.icm").c_str(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
    counts.Verify();
}

TEST(FindFile, OpenSearchesAreCounted) {
    REQUIRE_STAND_IN_HOOKS();
    ScratchDirectory dir;
    dir.WriteFile("a", "");
    // Counts are compared with this starting value, so handles already open elsewhere do not
    // matter.
    ImagenhOpenCounts before = ImagenhTestOpenCounts();
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir.path().string() + "\\*.*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ImagenhTestOpenCounts().findHandles, before.findHandles + 1);
    FindClose(search);
    EXPECT_EQ(ImagenhTestOpenCounts().findHandles, before.findHandles);
}

} // namespace
