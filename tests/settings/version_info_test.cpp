/*
 * Reads the version block of the module g_hModule stands for and checks its texts, fixed numbers
 * and translation, then checks that files without such a block report size zero. SetUp loads the
 * block into block_, and the queries return pointers into that buffer, so it must not be resized
 * while they are in use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/module_entry.h"
#include "win32.h"

namespace {

class VersionInfoTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no query meets an unfilled block.
    void SetUp() override {
        char path[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameA(g_hModule, path, MAX_PATH), 0u);
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(path, &handle);
        ASSERT_GT(size, 0u);
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path, handle, size, block_.data()));
    }
    std::string Text(const char* query) {
        char* text = nullptr;
        UINT length = 0;
        // The marker sets a failed query apart from an empty text and avoids building a string
        // from null.
        if (!VerQueryValueA(block_.data(), query, reinterpret_cast<LPVOID*>(&text), &length))
            return "<missing>";
        return text;
    }
    std::vector<BYTE> block_;
};

TEST_F(VersionInfoTest, TextsOfTheLibrary) {
    EXPECT_EQ(Text("\\StringFileInfo\\040904b0\\ProductVersion"), "1, 2, 1, 1");
    EXPECT_EQ(Text("\\StringFileInfo\\040904b0\\FileVersion"), "1, 2, 1, 1");
    // Both the language key and the name are found regardless of case.
    EXPECT_EQ(Text("\\StringFileInfo\\040904B0\\productversion"), "1, 2, 1, 1");
    EXPECT_EQ(Text("\\StringFileInfo\\040904b0\\ProductName"), "imagenh");
    EXPECT_EQ(Text("\\StringFileInfo\\040904b0\\NoSuchName"), "<missing>");
    EXPECT_EQ(Text("\\StringFileInfo\\04070000\\ProductVersion"), "<missing>");
}

TEST_F(VersionInfoTest, FixedInformationAndTranslation) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    // Each half holds two 16-bit parts, high word first: 1.2 here and 1.1 below, matching the text
    // "1, 2, 1, 1".
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00010001u);
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<LPVOID*>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    // 1200 is 0x04B0, so the pair matches the key 040904b0 used in the text queries.
    EXPECT_EQ(translation[1], 1200);
}

TEST(VersionInfo, FilesWithoutVersionHaveSizeZero) {
    char program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    // Starts at 7 so that the zero below must have been written by the call.
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSizeA(program, &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetFileVersionInfoSizeA("no such file.dll", &handle), 0u);
}

} // namespace
