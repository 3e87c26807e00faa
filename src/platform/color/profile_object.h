// An open profile: its file, its checked header, and the LittleCMS profile built
// from it the first time something needs more than the header.
#ifndef IMAGENH_PLATFORM_PROFILE_OBJECT_H
#define IMAGENH_PLATFORM_PROFILE_OBJECT_H

#include <lcms2.h>

#include <cstdint>
#include <string>

#include "win32.h"

namespace platform {

struct ProfileObject {
    ~ProfileObject();

    uint32_t tag = 0;
    std::string path;
    PROFILEHEADER header{};
    cmsHPROFILE cms = nullptr;
};

// Reads and checks the header and the tag table of the file: an ICC signature, a
// declared size the file really has, every tag inside it. Null, with the last
// error set, for anything else. The caller owns the result.
ProfileObject* OpenProfileFile(const std::string& hostPath);

// The object behind a handle, or null (last error ERROR_INVALID_HANDLE).
ProfileObject* ProfileOf(HPROFILE handle);

// The LittleCMS profile of an open profile, built on first use from the file's
// declared bytes; null, with the last error set, when LittleCMS cannot use it.
cmsHPROFILE CmsProfileOf(ProfileObject& profile);

} // namespace platform

#endif
