// A test with its own colour directory and hives, so that nothing depends on the
// machine, and a check at the end that nothing was left open.
#ifndef IMAGENH_TEST_COLOR_ENVIRONMENT_H
#define IMAGENH_TEST_COLOR_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "leak_check.h"
#include "scratch_directory.h"
#include "temporary_hives.h"
#include "win32.h"
#ifdef _WIN32
#include "system_color_directory.h"
#endif

class ColorEnvironmentTest : public ::testing::Test {
  protected:
    // On the stand-in the colour directory starts empty; the first colour call that
    // uses it writes its default sRGB profile there. On Windows it is the system's,
    // which holds its sRGB profile.
    std::filesystem::path Install(const std::string& name, const std::string& bytes) {
#ifdef _WIN32
        return system.Install(name, bytes);
#else
        return scratch.WriteFile("color/" + name, bytes);
#endif
    }
    std::string ColorPath(const std::string& name) const {
        return colorDirectory.string() + "\\" + name;
    }
    // Associates a profile of the colour directory with a device for this test only:
    // on Windows the associations are the system's, so the test undoes its own.
    void AssociateWithDevice(const std::string& profile, const std::string& device) {
        ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, profile.c_str(), device.c_str()))
            << profile;
        associations.emplace_back(profile, device);
    }

    void TearDown() override {
        for (const auto& [profile, device] : associations)
            DisassociateColorProfileFromDeviceA(nullptr, profile.c_str(), device.c_str());
        counts.Verify();
    }

    ScratchDirectory scratch;
#ifdef _WIN32
    SystemColorDirectory system;
    std::filesystem::path colorDirectory = system.path();
#else
    static std::filesystem::path Created(const std::filesystem::path& directory) {
        std::filesystem::create_directories(directory);
        return directory;
    }
    std::filesystem::path colorDirectory = Created(scratch.path() / "color");
    ScopedEnvironment colorSetting{"IMAGENH_COLOR_DIR", colorDirectory.string()};
#endif
    TemporaryHives hives;
    std::vector<std::pair<std::string, std::string>> associations; // profile, device
    OpenCountsSnapshot counts;
};

#endif
