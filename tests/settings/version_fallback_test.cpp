// A copy of the library without its version section: the version is empty and the
// device keys lie below ...\WIA\Devices. The copy is loaded in a child run of this
// program, found before the real library through LD_LIBRARY_PATH.
#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "interface/module_entry.h"
#include "settings/product_version.h"
#include "settings_fixture.h"

namespace {

constexpr const char* kChildFlag = "IMAGENH_TEST_STRIPPED_LIBRARY";

std::string LibraryPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(g_hModule, path, MAX_PATH);
    return path;
}

TEST_F(SettingsTest, WithoutVersionBlockKeysFallBackBelowWia) {
    REQUIRE_STAND_IN_HOOKS();
    ScratchDirectory copies;
    std::filesystem::path library(LibraryPath());
    std::string stripped = (copies.path() / library.filename()).string();
    std::string command = std::string(IMAGENH_OBJCOPY) + " --remove-section " +
                          IMAGENH_VERSION_SECTION + " '" + library.string() + "' '" + stripped +
                          "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("LD_LIBRARY_PATH", copies.path().c_str(), 1);
        setenv(kChildFlag, stripped.c_str(), 1);
        execl("/proc/self/exe", "test_settings",
              "--gtest_filter=StrippedLibrary.VersionIsEmptyAndKeysLieBelowWia", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run failed";
    EXPECT_EQ(Comparable(ReadKey(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\Devices\\Stripped")),
              (RawValues{{"v", REG_SZ, "1"}}));
}

// Runs only as the child of the case above.
TEST(StrippedLibrary, VersionIsEmptyAndKeysLieBelowWia) {
    const char* expected = std::getenv(kChildFlag);
    if (!expected)
        GTEST_SKIP() << "runs as part of WithoutVersionBlockKeysFallBackBelowWia";
    ASSERT_EQ(LibraryPath(), expected);
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeA(expected, &handle), 0u);
    char buffer[PRODUCT_VERSION_SIZE] = {};
    ReadProductVersion(buffer);
    EXPECT_STREQ(buffer, "");
    CSettingStore store;
    store.SetString("v", "1", SETTING_STRING);
    EXPECT_EQ(store.SaveUserSettings("Stripped"), 0);
    EXPECT_STREQ(g_ProductVersion, "");
    EXPECT_EQ(store.LoadUserSettings("Stripped"), 0);
    EXPECT_EQ(store.GetCount(), 1);
}

} // namespace

#endif
