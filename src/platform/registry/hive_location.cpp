/*
 * Works out a hive file's path from the environment and prepares the folders and mode of a new
 * one. HivePath tries the kind's own variable first, then the data folder, which may in turn fall
 * back on the home folder. Nothing is cached, so each call reads the environment again.
 */
#include "registry/hive_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::registry {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Variable("HOME");
    if (!home.empty())
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string DataFolder() {
    std::string data = Variable("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/')
        data = HomeFolder() + "/.local/share";
    return data + "/imagenh";
}

} // namespace

std::string HivePath(HiveKind kind) {
    std::string path =
        Variable(kind == HiveKind::Machine ? "IMAGENH_MACHINE_HIVE" : "IMAGENH_USER_HIVE");
    if (!path.empty())
        return path;
    return DataFolder() + (kind == HiveKind::Machine ? "/machine.hive" : "/user.hive");
}

bool MakeParentFolders(const std::string& path, HiveKind kind) {
    mode_t mode = kind == HiveKind::Machine ? 0755 : 0700;
    // Starting at 1 skips a leading slash, and the last component is never made: "/a/b/user.hive"
    // creates "/a", then "/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        // Only a folder made here gets the mode; an existing one keeps its own.
        if (mkdir(folder.c_str(), mode) == 0)
            chmod(folder.c_str(), mode); // the umask may have taken rights away
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

void SetNewHiveMode(const std::string& path, HiveKind kind) {
    if (kind == HiveKind::Machine)
        chmod(path.c_str(), 0644);
}

} // namespace platform::registry
