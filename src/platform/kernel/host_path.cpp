/*
 * Scans paths byte by byte without shared state; HostPath and FileNamePart need a non-null path,
 * while PathParts accepts null.
 */
#include "kernel/host_path.h"

#include <algorithm>

namespace platform {

std::string HostPath(const char* path) {
    std::string host(path);
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    return name;
}

std::vector<std::string> PathParts(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = path ? path : ""; *c; ++c) {
        // Only a backslash separates, and empty parts are dropped: "a\\b/c\" gives "a" and "b/c".
        if (*c != '\\') {
            part += *c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

} // namespace platform
