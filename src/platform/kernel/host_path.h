// Windows-style paths to host paths: the library joins with "\", the host wants "/".
#ifndef IMAGENH_PLATFORM_HOST_PATH_H
#define IMAGENH_PLATFORM_HOST_PATH_H

#include <string>
#include <vector>

namespace platform {

std::string HostPath(const char* path);

// The part after the last "\" or "/".
const char* FileNamePart(const char* path);

// The non-empty parts of a "\"-separated path, such as a registry key path or a
// version-information block path; a null path has none.
std::vector<std::string> PathParts(const char* path);

} // namespace platform

#endif
