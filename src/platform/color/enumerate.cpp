/*
 * Lists the colour directory's profiles that meet a caller's criteria, as null-terminated names
 * with one more null after the last. The request is checked before anything is read; then the
 * candidates come from a named device's associations or, with no device named, from the whole
 * directory. Each candidate is opened so that its header can be compared. The whole list is built
 * before the caller's buffer is looked at, so the count and the needed size come from the same
 * pass on a sizing call and a filling one.
 */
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

// One criterion on the profile's header: the field of the record and the field of
// the header it must equal.
struct HeaderCriterion {
    // The bit of dwFields that switches this comparison on.
    DWORD field;
    DWORD ENUMTYPEA::*wanted;
    DWORD PROFILEHEADER::*actual;
};

// The attributes are not here: they are a pair of DWORDs, which a pointer to a single DWORD member
// cannot name, so HeaderMatches compares them itself.
const HeaderCriterion kHeaderCriteria[] = {
    {ET_CMMTYPE, &ENUMTYPEA::dwCMMType, &PROFILEHEADER::phCMMType},
    {ET_CLASS, &ENUMTYPEA::dwClass, &PROFILEHEADER::phClass},
    {ET_DATACOLORSPACE, &ENUMTYPEA::dwDataColorSpace, &PROFILEHEADER::phDataColorSpace},
    {ET_CONNECTIONSPACE, &ENUMTYPEA::dwConnectionSpace, &PROFILEHEADER::phConnectionSpace},
    {ET_SIGNATURE, &ENUMTYPEA::dwSignature, &PROFILEHEADER::phSignature},
    {ET_PLATFORM, &ENUMTYPEA::dwPlatform, &PROFILEHEADER::phPlatform},
    {ET_PROFILEFLAGS, &ENUMTYPEA::dwProfileFlags, &PROFILEHEADER::phProfileFlags},
    {ET_MANUFACTURER, &ENUMTYPEA::dwManufacturer, &PROFILEHEADER::phManufacturer},
    {ET_MODEL, &ENUMTYPEA::dwModel, &PROFILEHEADER::phModel},
    {ET_RENDERINGINTENT, &ENUMTYPEA::dwRenderingIntent, &PROFILEHEADER::phRenderingIntent},
    {ET_CREATOR, &ENUMTYPEA::dwCreator, &PROFILEHEADER::phCreator},
};

// CheckRequest refuses a request with any bit outside this set, so a criterion added to the table
// above must be added here too.
constexpr DWORD kServedCriteria = ET_DEVICENAME | ET_DEVICECLASS | ET_CMMTYPE | ET_CLASS |
                                  ET_DATACOLORSPACE | ET_CONNECTIONSPACE | ET_SIGNATURE |
                                  ET_PLATFORM | ET_PROFILEFLAGS | ET_MANUFACTURER | ET_MODEL |
                                  ET_ATTRIBUTES | ET_RENDERINGINTENT | ET_CREATOR;

bool IsDeviceKind(DWORD deviceClass) {
    return deviceClass == CLASS_SCANNER || deviceClass == CLASS_MONITOR ||
           deviceClass == CLASS_PRINTER;
}

bool CheckRequest(PCSTR machineName, const ENUMTYPEA* criteria, const DWORD* size) {
    if (machineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // The pointers are tested first because the later terms read through criteria. A record larger
    // than ENUMTYPEA passes, a smaller one does not.
    if (!criteria || !size || criteria->dwSize < sizeof(ENUMTYPEA) ||
        criteria->dwVersion != ENUM_TYPE_VERSION ||
        ((criteria->dwFields & ET_DEVICENAME) && !criteria->pDeviceName) ||
        ((criteria->dwFields & ET_DEVICECLASS) && !IsDeviceKind(criteria->dwDeviceClass))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The media type, dithering mode and resolution are no header fields, and the kind
    // of device means something only for a named device.
    bool kindWithoutDevice =
        (criteria->dwFields & ET_DEVICECLASS) && !(criteria->dwFields & ET_DEVICENAME);
    // ET_DEVICECLASS alone with CLASS_MONITOR passes the check above and is refused here, as not
    // supported rather than invalid.
    if ((criteria->dwFields & ~kServedCriteria) || kindWithoutDevice) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// The regular files of the colour directory, in name order.
std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields no names instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.is_regular_file(error))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every criterion asked for must hold, by exact equality, the profile flags included. With
// dwFields 0 nothing is compared and any header matches.
bool HeaderMatches(const PROFILEHEADER& header, const ENUMTYPEA& criteria) {
    for (const HeaderCriterion& criterion : kHeaderCriteria)
        if ((criteria.dwFields & criterion.field) &&
            header.*criterion.actual != criteria.*criterion.wanted)
            return false;
    return !(criteria.dwFields & ET_ATTRIBUTES) ||
           (header.phAttributes[0] == criteria.dwAttributes[0] &&
            header.phAttributes[1] == criteria.dwAttributes[1]);
}

// Candidates that still open as profiles and meet the header criteria.
bool Matches(const std::string& directory, const std::string& name, const ENUMTYPEA& criteria) {
    std::unique_ptr<platform::ProfileObject> profile(
        platform::OpenProfileFile(directory + "/" + name));
    return profile && HeaderMatches(profile->header, criteria);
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
        // The status comes back as a return value, so it is made the last error here for the
        // caller to read.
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
    // Comes before the buffer test, so a sizing call that matches nothing gets ERROR_NO_MORE_FILES
    // and size 0, not ERROR_INSUFFICIENT_BUFFER.
    if (matches == 0) {
        *size = 0;
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    list.push_back('\0');
    // The size counts every null: a.icm and b.icm need 6 + 6 + 1 = 13 bytes. A buffer of 12 is
    // left untouched and 13 is reported.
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
