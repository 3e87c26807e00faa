#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "win32.h"

namespace {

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

TEST_F(ColorDirectoryTest, AnExistingDirectoryIsLeftAsItIs) {
    Install("other.icm", ScannerProfileBytes(1));
    EXPECT_EQ(ColorDirectory(), colorDirectory.string());
    EXPECT_FALSE(std::filesystem::exists(colorDirectory / "sRGB Color Space Profile.icm"));
}

TEST_F(ColorDirectoryTest, DefaultsBelowTheUserDataDirectory) {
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
    char small[4] = "abc";
    DWORD size = sizeof small;
    EXPECT_FALSE(GetColorDirectoryA(nullptr, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, needed);
    EXPECT_STREQ(small, "abc");
    size = 0;
    EXPECT_FALSE(GetColorDirectoryA(nullptr, nullptr, &size));
    EXPECT_EQ(size, needed);
    char buffer[MAX_PATH];
    size = MAX_PATH;
    EXPECT_FALSE(GetColorDirectoryA("remote", buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(ColorDirectoryTest, APathThatIsAFileIsNoDirectory) {
    scratch.WriteFile("color", "not a directory");
    char buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    EXPECT_FALSE(GetColorDirectoryA(nullptr, buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

} // namespace
