// A profile's tagged elements as the file holds them: their count and their bytes.
#include "win32.h"

#include <algorithm>
#include <cstring>

#include "color/profile_object.h"

extern "C" {

// The count is that of the table read at opening; the file is not touched again. ProfileOf has
// already set the last error when it returns null.
BOOL GetCountColorProfileElements(HPROFILE handle, PDWORD count) {
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *count = static_cast<DWORD>(profile->tags.size());
    return TRUE;
}

BOOL GetColorProfileElementTag(HPROFILE handle, DWORD index, PTAGTYPE tag) {
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    // Indices count from 1, so with three tags 1 to 3 are accepted and index 3 reads tags[2]. Zero
    // must be refused here, or index - 1 would wrap.
    if (!tag || index == 0 || index > profile->tags.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *tag = profile->tags[index - 1].signature;
    return TRUE;
}

BOOL GetColorProfileElement(HPROFILE handle, TAGTYPE tag, DWORD offset, PDWORD size, PVOID buffer,
                            PBOOL reference) {
    platform::ProfileObject* profile = platform::ProfileOf(handle);
    if (!profile)
        return FALSE;
    if (!size || !reference) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& tags = profile->tags;
    // When a signature occurs twice in the table, the first entry is the one served.
    auto found = std::find_if(tags.begin(), tags.end(), [tag](const platform::ProfileTag& entry) {
        return entry.signature == tag;
    });
    if (found == tags.end()) {
        SetLastError(ERROR_TAG_NOT_FOUND);
        return FALSE;
    }
    *reference = std::any_of(tags.begin(), tags.end(), [&](const platform::ProfileTag& entry) {
        // Comparing addresses leaves out the found entry itself; another one at the same offset
        // means the element's bytes are shared. This is settled before the buffer is looked at, so
        // a size query gets the answer too.
        return &entry != &*found && entry.offset == found->offset;
    });
    if (!buffer) {
        *size = found->size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // An offset equal to the size passes and copies nothing. The test also keeps the unsigned
    // subtraction below from wrapping: for a size of 100, an offset of 90 and room for 20, 10
    // bytes are copied and reported.
    if (offset > found->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The table was checked when the profile was opened: the element lies inside the file's
    // declared size, unless the file has shrunk since.
    DWORD copied = std::min<DWORD>(*size, found->size - offset);
    if (!platform::ReadProfileBytes(*profile, uint64_t(found->offset) + offset,
                                    static_cast<BYTE*>(buffer), copied)) {
        SetLastError(ERROR_INVALID_PROFILE);
        return FALSE;
    }
    *size = copied;
    return TRUE;
}
}
