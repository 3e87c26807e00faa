#include "win32.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "color/associations.h"
#include "color/color_directory.h"
#include "color/profile_object.h"

namespace {

constexpr DWORD kServedCriteria = ET_DEVICENAME | ET_DEVICECLASS;

bool CheckRequest(PCSTR machineName, const ENUMTYPEA* criteria, const DWORD* size) {
    if (machineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!criteria || !size || criteria->dwSize < sizeof(ENUMTYPEA) ||
        criteria->dwVersion != ENUM_TYPE_VERSION ||
        ((criteria->dwFields & ET_DEVICENAME) && !criteria->pDeviceName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (criteria->dwFields & ~kServedCriteria) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// The regular files of the colour directory, in name order.
std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.is_regular_file(error))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Candidates that still open as profiles and meet the class criterion.
bool Matches(const std::string& directory, const std::string& name, const ENUMTYPEA& criteria) {
    std::unique_ptr<platform::ProfileObject> profile(platform::OpenProfileFile(directory + "/" + name));
    if (!profile)
        return false;
    return !(criteria.dwFields & ET_DEVICECLASS) || profile->header.phClass == criteria.dwDeviceClass;
}

} // namespace

extern "C" {

// The count is that of every matching profile, on the sizing call too: a caller
// learns from the first call both the size to allocate and whether there is anything.
BOOL EnumColorProfilesA(PCSTR machineName, PENUMTYPEA criteria, PBYTE buffer, PDWORD size,
                        PDWORD profileCount) {
    if (!CheckRequest(machineName, criteria, size))
        return FALSE;
    std::string directory;
    if (!platform::ColorDirectory(directory))
        return FALSE;
    std::vector<std::string> candidates;
    if (criteria->dwFields & ET_DEVICENAME) {
        LONG status = platform::ReadAssociations(criteria->pDeviceName, candidates);
        if (status != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(status));
            return FALSE;
        }
    } else {
        candidates = DirectoryNames(directory);
    }

    std::string list;
    DWORD matches = 0;
    for (const std::string& name : candidates) {
        if (Matches(directory, name, *criteria)) {
            list.append(name).push_back('\0');
            ++matches;
        }
    }
    if (profileCount)
        *profileCount = matches;
    if (matches == 0) {
        *size = 0;
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    list.push_back('\0');
    DWORD needed = static_cast<DWORD>(list.size());
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, list.data(), needed);
    *size = needed;
    return TRUE;
}
}
