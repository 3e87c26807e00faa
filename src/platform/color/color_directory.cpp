#include "color/color_directory.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "kernel/host_path.h"
#include "win32.h"

namespace platform {

namespace {

// Profiles are shared by every user of the colour directory.
constexpr mode_t kSharedMode = 0644;

struct Location {
    std::string path;
    bool named = false; // by IMAGENH_COLOR_DIR, so never created
};

Location ConfiguredLocation() {
    const char* configured = std::getenv("IMAGENH_COLOR_DIR");
    if (configured && *configured)
        return {HostPath(configured), true};
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return {std::string(dataHome) + "/imagenh/color"};
    const char* home = std::getenv("HOME");
    if (home && *home)
        return {std::string(home) + "/.local/share/imagenh/color"};
    return {};
}

DWORD ErrorOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    default:
        return ERROR_PATH_NOT_FOUND;
    }
}

// The profile's bytes in a new file, readable by every user of the directory whatever
// the umask.
bool WriteSharedFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSharedMode);
    if (descriptor < 0)
        return false;
    bool ok = fchmod(descriptor, kSharedMode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        done += ok ? size_t(written) : 0;
    }
    return close(descriptor) == 0 && ok;
}

// Written under a temporary name and linked into place, so that a reader never sees
// half a profile and a default that appeared meanwhile is never replaced; renamed on a
// file system without links.
void WriteDefaultProfile(const std::string& directory) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (!srgb)
        return;
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(srgb, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(srgb);
    if (bytes.empty())
        return;
    std::string final = directory + "/" + kDefaultProfileName;
    std::string temporary = final + ".tmp." + std::to_string(getpid());
    if (WriteSharedFile(temporary, bytes) && link(temporary.c_str(), final.c_str()) != 0 &&
        errno != EEXIST)
        std::rename(temporary.c_str(), final.c_str());
    std::remove(temporary.c_str());
}

// A default written under a narrow umask by an older version is made readable again, when
// it is this user's to change.
void MendDefaultProfileMode(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 0444) != 0444)
        (void)fchmod(descriptor, (info.st_mode & 07777) | 0444);
    close(descriptor);
}

// ERROR_SUCCESS when the directory is there (made first when it is the default
// location), with the default profile in it whenever it can be written.
DWORD Provision(const Location& location) {
    static std::mutex provisioning;
    std::lock_guard<std::mutex> lock(provisioning);
    struct stat info;
    if (stat(location.path.c_str(), &info) != 0) {
        if (errno != ENOENT || location.named)
            return ErrorOf(errno);
        std::error_code error;
        std::filesystem::create_directories(location.path, error);
        if (error)
            return ErrorOf(error.value());
    } else if (!S_ISDIR(info.st_mode)) {
        return ERROR_DIRECTORY;
    }
    std::string defaultProfile = location.path + "/" + kDefaultProfileName;
    bool present = lstat(defaultProfile.c_str(), &info) == 0;
    if (!present && errno == ENOENT)
        WriteDefaultProfile(location.path);
    else if (present && S_ISREG(info.st_mode) && (info.st_mode & 0444) != 0444)
        MendDefaultProfileMode(defaultProfile);
    return ERROR_SUCCESS;
}

} // namespace

bool ColorDirectory(std::string& directory) {
    Location location = ConfiguredLocation();
    DWORD error = location.path.empty() ? DWORD(ERROR_PATH_NOT_FOUND) : Provision(location);
    if (error != ERROR_SUCCESS) {
        directory.clear();
        SetLastError(error);
        return false;
    }
    directory = location.path;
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
