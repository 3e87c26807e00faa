/*
 * Implements the calls that open, check, describe and close a colour profile, and the one that
 * names the colour directory. The handle given out is the ProfileObject pointer itself, so the
 * calls that take one pass it through ProfileOf before anything else. Opening creates the object
 * and raises the profile counter; closing deletes it and lowers the counter again.
 */
#include "win32.h"

#include <cstring>
#include <string>

#include "color/color_directory.h"
#include "color/profile_object.h"
#include "color/required_tags.h"
#include "hooks/counters.h"

namespace {

// A file name record may be longer than its text (the size of a MAX_PATH buffer):
// the text ends at the first zero within the record.
bool NameOf(const PROFILE& record, std::string& name) {
    // An empty name is refused as well. A record of 260 bytes that holds "a.icm" and a zero gives
    // five characters; one without a zero gives all its bytes.
    if (record.dwType != PROFILE_FILENAME || !record.pProfileData || record.cbDataSize == 0)
        return false;
    const char* text = static_cast<const char*>(record.pProfileData);
    name.assign(text, strnlen(text, record.cbDataSize));
    return !name.empty();
}

} // namespace

extern "C" {

HPROFILE OpenColorProfileA(PPROFILE record, DWORD desiredAccess, DWORD, DWORD creationMode) {
    std::string name;
    // A file name record without a usable name is an invalid parameter; a record of another type
    // goes on to the next test and is reported as not supported.
    if (!record || (record->dwType == PROFILE_FILENAME && !NameOf(*record, name))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Profiles are only read here: no memory profiles, no writing, no creating.
    if (record->dwType != PROFILE_FILENAME || desiredAccess != PROFILE_READ ||
        creationMode != OPEN_EXISTING) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::string path;
    if (!platform::ProfileHostPath(name, path))
        return nullptr;
    platform::ProfileObject* profile = platform::OpenProfileFile(path);
    if (!profile)
        return nullptr;
    platform::counters().profiles++;
    return profile;
}

// `valid` is optional and is cleared first, so every failure leaves it FALSE. A profile that lacks
// required tags makes the call itself fail, with ERROR_TAG_NOT_FOUND.
BOOL IsColorProfileValid(HPROFILE handle, PBOOL valid) {
    if (valid)
        *valid = FALSE;
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    cmsHPROFILE cms = platform::CmsProfileOf(*profile);
    if (!cms)
        return FALSE;
    if (!platform::HasRequiredTags(cms, profile->header)) {
        SetLastError(ERROR_TAG_NOT_FOUND);
        return FALSE;
    }
    if (valid)
        *valid = TRUE;
    return TRUE;
}

BOOL GetColorProfileHeader(HPROFILE handle, PPROFILEHEADER header) {
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *header = profile->header;
    return TRUE;
}

// Deleting the object also closes its LittleCMS profile, so neither the handle nor that profile
// may be used afterwards.
BOOL CloseColorProfile(HPROFILE handle) {
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    profile->tag = 0;
    delete profile;
    platform::counters().profiles--;
    return TRUE;
}

BOOL GetColorDirectoryA(PCSTR machineName, PSTR buffer, PDWORD size) {
    if (machineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string directory;
    if (!platform::ColorDirectory(directory))
        return FALSE;
    // The size includes the terminating zero: a directory of 10 characters needs 11 bytes. It is
    // reported both when the buffer is missing or too small and after copying, so a caller can ask
    // first with a null buffer.
    DWORD needed = static_cast<DWORD>(directory.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, directory.c_str(), needed);
    *size = needed;
    return TRUE;
}
}
