// Where the colour directory is, and how profile names become host paths.
#ifndef IMAGENH_PLATFORM_COLOR_DIRECTORY_H
#define IMAGENH_PLATFORM_COLOR_DIRECTORY_H

#include <string>

namespace platform {

constexpr const char* kDefaultProfileName = "sRGB Color Space Profile.icm";

// IMAGENH_COLOR_DIR, else $XDG_DATA_HOME/imagenh/color, else
// ~/.local/share/imagenh/color. A directory that does not exist yet is created
// with an sRGB profile under the default name, so a fresh install can colour-match.
// False, with the last error set, when there is no usable directory.
bool ColorDirectory(std::string& directory);

// A name without a separator lies in the colour directory; any other is a path.
// False, with the last error set, when the colour directory is needed and missing.
bool ProfileHostPath(const std::string& name, std::string& hostPath);

} // namespace platform

#endif
