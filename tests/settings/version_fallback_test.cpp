// A copy of the library without its version section: the version is empty and the
// device keys lie below ...\WIA\Devices. The copy is loaded by a child program
// (child/stripped_library_child.cpp), found before the real library through LD_LIBRARY_PATH.
#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "interface/module_entry.h"
#include "settings_fixture.h"

namespace {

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
        execl(IMAGENH_STRIPPED_LIBRARY_CHILD, "stripped_library_child", stripped.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run failed";
    EXPECT_EQ(Comparable(ReadKey(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\Devices\\Stripped")),
              (RawValues{{"v", REG_SZ, "1"}}));
}

} // namespace

#endif
