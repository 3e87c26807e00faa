// Choosing the two profiles: the destination by the device's association for the
// scanner class (or the sRGB default), the source by the model signature.
#include "icm/icm_function.h"

#include <cstring>
#include <new>

#include "icm/color_paths.h"

namespace {

constexpr const char* kDefaultProfile = "sRGB Color Space Profile.icm";

bool HoldsColonOrBackslash(const char* name) {
    for (const char* c = name; *c; ++c)
        if (*c == ':' || *c == '\\')
            return true;
    return false;
}

} // namespace

LONG CS_ICMFunction::GetDefaultProfile(char* path) {
    path[0] = '\0';
    char directory[MAX_PATH];
    GetColorDirectory(directory);
    return JoinColorPath(path, directory, kDefaultProfile) ? COLORMATCH_OK : COLORMATCH_NO_PROFILE;
}

LONG CS_ICMFunction::GetDeviceProfile(char* path) {
    ENUMTYPEA criteria = {};
    criteria.dwSize = sizeof criteria;
    criteria.dwVersion = ENUM_TYPE_VERSION;
    criteria.dwFields = ET_DEVICENAME | ET_DEVICECLASS;
    criteria.pDeviceName = DeviceName;
    criteria.dwDeviceClass = CLASS_SCANNER;

    DWORD size = 0;
    DWORD count = 0;
    EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count);
    if (count == 0 || size == 0)
        return GetDefaultProfile(path) != COLORMATCH_OK ? COLORMATCH_NO_PROFILE : COLORMATCH_OK;

    // A DWORD count of bytes always fits the allocation's size type.
    BYTE* names = new (std::nothrow) BYTE[size];
    if (!names)
        return COLORMATCH_NO_MEMORY;
    DWORD filled = size;
    BOOL listed = EnumColorProfilesA(nullptr, &criteria, names, &filled, &count);
    path[0] = '\0';
    LONG result = COLORMATCH_NO_PROFILE;
    // Only a first name that ends inside the buffer is used; a second call that failed
    // (the profiles changed in between) leaves no names to use.
    const char* first = reinterpret_cast<const char*>(names);
    if (listed && count > 0 && filled <= size && std::memchr(first, 0, size) && first[0]) {
        char directory[MAX_PATH];
        GetColorDirectory(directory);
        if (JoinColorPath(path, directory, first))
            result = COLORMATCH_OK;
    }
    delete[] names;
    return result;
}

LONG CS_ICMFunction::FindProfileByModel(DWORD signature, char* path) {
    char directory[MAX_PATH];
    GetColorDirectory(directory);
    char pattern[MAX_PATH] = {};
    if (!JoinColorPath(pattern, directory, "*.*"))
        return 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    LONG found = 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The colour system finds a bare file name in the colour directory.
        PROFILE record = {PROFILE_FILENAME, entry.cFileName, MAX_PATH};
        HPROFILE profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (!profile)
            continue;
        PROFILEHEADER header;
        bool matches = GetColorProfileHeader(profile, &header) && header.phModel == signature;
        CloseColorProfile(profile);
        // A match whose full path would not fit is passed over like an unreadable file.
        if (matches && JoinColorPath(path, directory, entry.cFileName))
            found = 1;
    } while (!found && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

HPROFILE CS_ICMFunction::OpenProfileByName(const char* name) {
    if (!name)
        return nullptr;
    char directory[MAX_PATH] = {};
    bool asGiven = HoldsColonOrBackslash(name);
    if (!asGiven)
        GetColorDirectory(directory);
    INT length = asGiven ? lstrlenA(name) : lstrlenA(directory) + 1 + lstrlenA(name);
    if (length > MAX_PATH - 1)
        return nullptr;

    // The record and its path text in one block; the length is at most MAX_PATH - 1.
    SIZE_T blockSize = sizeof(PROFILE) + static_cast<SIZE_T>(length) + 1;
    auto* record = static_cast<PROFILE*>(GlobalAlloc(GMEM_ZEROINIT, blockSize));
    if (!record)
        return nullptr;
    char* fullPath = reinterpret_cast<char*>(record + 1);
    if (asGiven)
        lstrcpyA(fullPath, name);
    else
        JoinColorPath(fullPath, directory, name);
    record->dwType = PROFILE_FILENAME;
    record->pProfileData = fullPath;
    record->cbDataSize = static_cast<DWORD>(length) + 1;

    HPROFILE profile = OpenColorProfileA(record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    BOOL valid = FALSE;
    if (profile && !IsColorProfileValid(profile, &valid)) {
        CloseColorProfile(profile);
        profile = nullptr;
    }
    GlobalFree(GlobalHandle(record));
    return profile;
}

LONG CS_ICMFunction::SelectProfiles(LONG mode, LONG method, char* sourcePath,
                                    char* destinationPath) {
    if (mode < 0)
        return COLORMATCH_UNSUPPORTED;
    if (mode == 0 || mode == 1)
        return COLORMATCH_NO_PROFILE;
    if (mode != COLORMATCH_MODE_DEVICE)
        return COLORMATCH_UNSUPPORTED;
    if (GetDeviceProfile(destinationPath) != COLORMATCH_OK)
        return COLORMATCH_NO_PROFILE;
    if (method != COLORMATCH_METHOD_MODEL_SIGNATURE)
        return COLORMATCH_UNSUPPORTED;
    DWORD signature = 0;
    LONG result = GetModelSignature(ProductId, &signature);
    if (result != COLORMATCH_OK)
        return result;
    return FindProfileByModel(signature, sourcePath) ? COLORMATCH_OK : COLORMATCH_UNSUPPORTED;
}
