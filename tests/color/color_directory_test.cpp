/*
 * Checks how the colour directory is found and made ready: from its own setting, or else below the
 * user's data directory, with a default sRGB profile in it. Asking for the directory is what
 * writes a missing default, so the tests call ColorDirectory for its effect as well as its answer
 * and then look at the file system. Settings are changed through scoped objects, which must be in
 * place before the query they are meant to steer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "win32.h"

namespace {

// A failed query gives a text that equals none of the expected paths, so the caller's comparison
// fails and shows it. On success the size written back counts the ending zero.
std::string ColorDirectory() {
    char buffer[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (!GetColorDirectoryA(nullptr, buffer, &size))
        return "<failed>";
    EXPECT_EQ(size, std::string(buffer).size() + 1);
    return buffer;
}

using ColorDirectoryTest = ColorEnvironmentTest;

TEST_F(ColorDirectoryTest, ComesFromTheSettingAndStartsWithAnSrgbProfile) {
    EXPECT_EQ(ColorDirectory(), colorDirectory.string());
    // 29 is the 28 characters of the name and its zero. The name has no folder, so it is looked up
    // in the colour directory, whose default profile must be there by now.
    PROFILE record = {PROFILE_FILENAME, const_cast<char*>("sRGB Color Space Profile.icm"), 29};
    HPROFILE profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(profile, nullptr);
    BOOL valid = FALSE;
    EXPECT_TRUE(IsColorProfileValid(profile, &valid));
    EXPECT_TRUE(valid);
    PROFILEHEADER header;
    ASSERT_TRUE(GetColorProfileHeader(profile, &header));
    EXPECT_EQ(header.phDataColorSpace, Signature("RGB "));
    EXPECT_EQ(header.phClass, static_cast<DWORD>(CLASS_MONITOR));
    CloseColorProfile(profile);
}

TEST_F(ColorDirectoryTest, AMissingDefaultIsWrittenAndAPresentOneKept) {
    const std::filesystem::path defaultProfile = colorDirectory / "sRGB Color Space Profile.icm";
    // Gives the directory a profile of its own, so that the default has to be added because it is
    // missing and not because the directory is empty.
    Install("other.icm", ScannerProfileBytes(1));
    EXPECT_EQ(ColorDirectory(), colorDirectory.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(defaultProfile));
    EXPECT_EQ(std::filesystem::file_size(colorDirectory / "other.icm"),
              ScannerProfileBytes(1).size());

    std::filesystem::remove(defaultProfile);
    EXPECT_EQ(ColorDirectory(), colorDirectory.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(defaultProfile)) << "written again";

    std::string own = ScannerProfileBytes(2);
    // Puts other bytes under the default's name; their size shows below whether the next query
    // left them alone.
    Install("sRGB Color Space Profile.icm", own);
    EXPECT_EQ(ColorDirectory(), colorDirectory.string());
    EXPECT_EQ(std::filesystem::file_size(defaultProfile), own.size())
        << "a present one is never replaced";
    // The two entries are other.icm and the default, so a third would be a leftover of the
    // writing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(colorDirectory), {}), 2)
        << "no temporary file is left";
}

TEST_F(ColorDirectoryTest, DefaultsBelowTheUserDataDirectory) {
    // An empty value counts as not set. The choice then falls to XDG_DATA_HOME and, when that is
    // empty too, to .local/share below HOME.
    ScopedEnvironment unset{"IMAGENH_COLOR_DIR", ""};
    {
        ScopedEnvironment dataHome{"XDG_DATA_HOME", (scratch.path() / "data").string()};
        EXPECT_EQ(ColorDirectory(), (scratch.path() / "data/imagenh/color").string());
    }
    ScopedEnvironment noDataHome{"XDG_DATA_HOME", ""};
    ScopedEnvironment home{"HOME", (scratch.path() / "home").string()};
    EXPECT_EQ(ColorDirectory(), (scratch.path() / "home/.local/share/imagenh/color").string());
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "home/.local/share/imagenh/color" /
                                        "sRGB Color Space Profile.icm"));
}

TEST_F(ColorDirectoryTest, SizeProtocolAndRefusals) {
    DWORD needed = static_cast<DWORD>(colorDirectory.string().size() + 1);
    // The text fills all four bytes, so that anything copied in spite of the error would change
    // it.
    char small[4] = "abc";
    DWORD size = sizeof small;
    EXPECT_FALSE(GetColorDirectoryA(nullptr, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, needed);
    EXPECT_STREQ(small, "abc");
    // The pure sizing call: no buffer at all, and the same size reported.
    size = 0;
    EXPECT_FALSE(GetColorDirectoryA(nullptr, nullptr, &size));
    EXPECT_EQ(size, needed);
    char buffer[MAX_PATH];
    size = MAX_PATH;
    EXPECT_FALSE(GetColorDirectoryA("remote", buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// Only the default location is made: a named directory that is not there is an error,
// so that a mistyped setting never starts an empty colour directory.
TEST_F(ColorDirectoryTest, ANamedDirectoryMustExistAndBeADirectory) {
    scratch.WriteFile("file", "not a directory");
    // A plain file in the path gives ERROR_DIRECTORY whether it is the last part or a folder is
    // asked for below it; only a name that is not there gives ERROR_PATH_NOT_FOUND.
    const struct {
        const char* name;
        DWORD error;
    } cases[] = {{"missing", ERROR_PATH_NOT_FOUND},
                 {"file", ERROR_DIRECTORY},
                 {"file/below", ERROR_DIRECTORY}};
    for (const auto& c : cases) {
        ScopedEnvironment named{"IMAGENH_COLOR_DIR", (scratch.path() / c.name).string()};
        char buffer[MAX_PATH] = "";
        DWORD size = MAX_PATH;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetColorDirectoryA(nullptr, buffer, &size)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // Opening a profile by its bare name needs the directory as well, and must fail with the
        // directory's error and not with one about the file.
        PROFILE record = {PROFILE_FILENAME, const_cast<char*>("sRGB Color Space Profile.icm"), 29};
        EXPECT_EQ(OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing"));
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.path() / "file"));
}

} // namespace
