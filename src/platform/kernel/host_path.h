// Windows-style paths to host paths: the library joins with "\", the host wants "/".
#ifndef IMAGENH_PLATFORM_HOST_PATH_H
#define IMAGENH_PLATFORM_HOST_PATH_H

#include <string>

namespace platform {

std::string HostPath(const char* path);

// The part after the last "\" or "/".
const char* FileNamePart(const char* path);

} // namespace platform

#endif
