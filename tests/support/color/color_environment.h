// A test with its own colour directory and hives, so that nothing depends on the
// machine, and a check at the end that nothing was left open.
#ifndef IMAGENH_TEST_COLOR_ENVIRONMENT_H
#define IMAGENH_TEST_COLOR_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "leak_check.h"
#include "scratch_directory.h"

#ifdef _WIN32
#include "system_color_directory.h"
#include "system_registry.h"

class ColorEnvironmentTest : public ::testing::Test {
protected:
    std::filesystem::path Install(const std::string& name, const std::string& bytes) {
        return system.Install(name, bytes);
    }
    std::string ColorPath(const std::string& name) const { return colorDirectory.string() + "\\" + name; }

    void TearDown() override { counts.Verify(); }

    ScratchDirectory scratch;
    SystemRegistryKeys registry;
    SystemColorDirectory system;
    std::filesystem::path colorDirectory = system.path();
    OpenCountsSnapshot counts;
};
#else
class ColorEnvironmentTest : public ::testing::Test {
protected:
    // The colour directory does not exist until a test installs a file in it; if the
    // stand-in needs it first, it creates it with its default sRGB profile.
    std::filesystem::path Install(const std::string& name, const std::string& bytes) {
        return scratch.WriteFile("color/" + name, bytes);
    }
    std::string ColorPath(const std::string& name) const { return colorDirectory.string() + "\\" + name; }

    void TearDown() override { counts.Verify(); }

    ScratchDirectory scratch;
    std::filesystem::path colorDirectory = scratch.path() / "color";
    ScopedEnvironment colorSetting{"IMAGENH_COLOR_DIR", colorDirectory.string()};
    ScopedEnvironment machineHive{"IMAGENH_MACHINE_HIVE", (scratch.path() / "machine.hive").string()};
    ScopedEnvironment userHive{"IMAGENH_USER_HIVE", (scratch.path() / "user.hive").string()};
    OpenCountsSnapshot counts;
};
#endif

#endif
