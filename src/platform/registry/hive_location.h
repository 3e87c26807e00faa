// Where the two hives of the stand-in live.
#ifndef IMAGENH_PLATFORM_REGISTRY_HIVE_LOCATION_H
#define IMAGENH_PLATFORM_REGISTRY_HIVE_LOCATION_H

#include <string>

namespace platform::registry {

enum class HiveKind { Machine, User };

// IMAGENH_MACHINE_HIVE or IMAGENH_USER_HIVE when set and not empty; otherwise
// machine.hive or user.hive in $XDG_DATA_HOME/imagenh, or in ~/.local/share/imagenh.
// Read each time a hive is opened, so a change takes effect once its keys are closed.
std::string HivePath(HiveKind kind);

// Creates the folders above a hive file that does not exist yet. The machine hive is
// every user's, so its new folders are 0755 whatever the umask; the user hive's stay
// private (0700).
bool MakeParentFolders(const std::string& path, HiveKind kind);

// A new machine hive file is readable by all and writable by its owner, whatever the
// umask; a user hive file keeps the mode the umask gives it.
void SetNewHiveMode(const std::string& path, HiveKind kind);

} // namespace platform::registry

#endif
