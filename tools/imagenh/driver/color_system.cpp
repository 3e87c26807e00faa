#include "color_system.h"

#include <lcms2.h>

#include <cctype>
#include <cstdio>
#include <vector>

std::string ColorDirectory() {
    char directory[MAX_PATH] = "";
    DWORD size = sizeof directory;
    if (!GetColorDirectoryA(nullptr, directory, &size))
        return "";
    return directory;
}

bool ReadProfileHeader(const std::string& path, PROFILEHEADER& header, std::string& why) {
    // The colour system takes a name without a separator for one in the colour directory.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::vector<char> name(file.begin(), file.end());
    name.push_back('\0');
    PROFILE record = {PROFILE_FILENAME, name.data(), DWORD(name.size())};
    SetLastError(ERROR_SUCCESS);
    HPROFILE profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!profile) {
        DWORD error = GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? "no such profile"
                  : "not a colour profile (" + LastErrorText() + ")";
        return false;
    }
    BOOL valid = FALSE;
    bool ok =
        IsColorProfileValid(profile, &valid) && valid && GetColorProfileHeader(profile, &header);
    if (!ok)
        why = "not a usable colour profile (" + LastErrorText() + ")";
    CloseColorProfile(profile);
    return ok;
}

std::string SignatureText(uint32_t signature) {
    if (signature == 0)
        return "-";
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(signature >> shift);
        if (!std::isprint(uint8_t(c))) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", signature);
            return hex;
        }
        text += c;
    }
    return text;
}

// The colour system offers no simple way to read a tag's text, so this one detail comes
// from LittleCMS directly.
std::string ProfileDescription(const std::string& path) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!profile)
        return "";
    char text[256] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text;
}

std::string LastErrorText() {
    return ErrorText(GetLastError());
}

std::string ErrorText(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return "no reason given";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_PROFILE:
        return "invalid profile";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "not enough memory";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter";
    }
    return "error " + std::to_string(error);
}
