// An open profile: its file, its checked header, and the LittleCMS profile built
// from it the first time something needs more than the header.
#ifndef IMAGENH_PLATFORM_PROFILE_OBJECT_H
#define IMAGENH_PLATFORM_PROFILE_OBJECT_H

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

namespace platform {

// One entry of the tag table: where the tag's element lies in the file.
struct ProfileTag {
    uint32_t signature;
    uint32_t offset;
    uint32_t size;
};

struct ProfileObject {
    ~ProfileObject();

    uint32_t tag = 0;
    std::string path;
    PROFILEHEADER header{};
    std::vector<ProfileTag> tags; // in the table's order
    cmsHPROFILE cms = nullptr;
    // The bytes `cms` was built from: profiles are never changed once open, so these
    // say all there is of it.
    std::string bytes;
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

// `bytes` bytes of the file from `offset`; false when the file no longer holds them.
bool ReadProfileBytes(const ProfileObject& profile, uint64_t offset, BYTE* into, size_t bytes);

} // namespace platform

#endif
