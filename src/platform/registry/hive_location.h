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

// Creates the folders above a hive file that does not exist yet.
bool MakeParentFolders(const std::string& path);

} // namespace platform::registry

#endif
