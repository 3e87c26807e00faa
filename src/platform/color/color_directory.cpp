#include "color/color_directory.h"

#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "kernel/host_path.h"
#include "win32.h"

namespace platform {

namespace {

std::string ConfiguredDirectory() {
    const char* configured = std::getenv("IMAGENH_COLOR_DIR");
    if (configured && *configured)
        return HostPath(configured);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/imagenh/color";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/share/imagenh/color";
    return std::string();
}

// Written under a temporary name and renamed, so that a reader never sees half a profile.
bool WriteDefaultProfile(const std::string& directory) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (!srgb)
        return false;
    std::string final = directory + "/" + kDefaultProfileName;
    std::string temporary = final + ".tmp." + std::to_string(getpid());
    bool saved = cmsSaveProfileToFile(srgb, temporary.c_str()) != 0;
    cmsCloseProfile(srgb);
    if (saved && std::rename(temporary.c_str(), final.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

bool Provision(const std::string& directory) {
    struct stat info;
    if (stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    static std::mutex provisioning;
    std::lock_guard<std::mutex> lock(provisioning);
    if (stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return false;
    if (WriteDefaultProfile(directory))
        return true;
    // Gone again, so that the next call tries afresh.
    std::filesystem::remove(directory, error);
    return false;
}

} // namespace

bool ColorDirectory(std::string& directory) {
    directory = ConfiguredDirectory();
    if (directory.empty() || !Provision(directory)) {
        directory.clear();
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool ProfileHostPath(const std::string& name, std::string& hostPath) {
    if (name.find_first_of("\\/") != std::string::npos) {
        hostPath = HostPath(name.c_str());
        return true;
    }
    std::string directory;
    if (!ColorDirectory(directory))
        return false;
    hostPath = directory + "/" + name;
    return true;
}

} // namespace platform
