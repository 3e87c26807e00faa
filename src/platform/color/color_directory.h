// Where the colour directory is, and how profile names become host paths.
#ifndef IMAGENH_PLATFORM_COLOR_DIRECTORY_H
#define IMAGENH_PLATFORM_COLOR_DIRECTORY_H

#include <string>

namespace platform {

constexpr const char* kDefaultProfileName = "sRGB Color Space Profile.icm";

// IMAGENH_COLOR_DIR, else $XDG_DATA_HOME/imagenh/color, else
// ~/.local/share/imagenh/color. Only the default location is created; a directory
// named by the setting must exist. Whenever the directory is used, a missing default
// profile is written (LittleCMS's sRGB), so that matching always has a destination.
// False, with the last error set, when there is no usable directory:
// ERROR_PATH_NOT_FOUND (missing, or no home), ERROR_DIRECTORY (not a directory),
// ERROR_ACCESS_DENIED.
bool ColorDirectory(std::string& directory);

// A name without a separator lies in the colour directory; any other is a path.
// False, with the last error set, when the colour directory is needed and missing.
bool ProfileHostPath(const std::string& name, std::string& hostPath);

} // namespace platform

#endif
