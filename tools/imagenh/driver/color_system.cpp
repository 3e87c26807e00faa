/*
 * Wraps the platform's colour calls so that each failure comes back as a reason in words. The
 * checks rest on OpenProfileForReading, which opens a file by path. ReadProfileHeader fills the
 * header that ServesAsRgbDestination then judges, together with a trial transform.
 * DeviceAssociations merges two views of a device, the list the colour system enumerates and the
 * record in the registry, and explains the entries found only in the record. Causes travel through
 * the thread's last error, so the code clears it before many calls and reads it before a later
 * call can replace it.
 */
#include "color_system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/profile_description.h"
#include "driver/profile_tags.h"
#include "driver/registry.h"

// A const at namespace scope is private to its source file unless an extern declaration comes
// first; the one in color_system.h gives this name external linkage, so that include has to stay.
const char kDefaultProfileName[] = "sRGB Color Space Profile.icm";

namespace {

// The stand-in takes its colour directory from this setting; the default location
// lies below the user's data directory.
std::string DirectoryTrouble(DWORD error) {
    // Read again at the time of failure, so that the message can name the setting; `cause` is used
    // only when the setting is present.
    const char* named = std::getenv("IMAGENH_COLOR_DIR");
    std::string cause = error == ERROR_PATH_NOT_FOUND ? "does not exist"
                        : error == ERROR_DIRECTORY    ? "is not a directory"
                                                      : "cannot be used (" + ErrorText(error) + ")";
    // A variable that is set but empty counts as unset, and the message then speaks of the default
    // location.
    if (named && *named)
        return std::string("the colour directory ") + named + " (IMAGENH_COLOR_DIR) " + cause;
    return "the colour directory below XDG_DATA_HOME or ~/.local/share cannot be made (" +
           ErrorText(error) + ")";
}

// Returns null for a class that is not ruled out here, so the caller tests the pointer and uses
// the words only when there are some. Null is no promise that the profile works; the trial
// transform decides that.
const char* ClassThatIsNoDestination(DWORD profileClass) {
    switch (profileClass) {
    case CLASS_LINK:
        return "a device-link profile, which joins two devices of its own";
    case CLASS_ABSTRACT:
        return "an abstract profile, which describes no device";
    case CLASS_NAMED:
        return "a named-colour profile, which holds a list of colours";
    }
    return nullptr;
}

} // namespace

// Gives the colour system a path it cannot mistake for a name in its own directory: "scan.icm"
// becomes "./scan.icm", while "/tmp/scan.icm" goes through unchanged. The caller closes the handle
// with CloseColorProfile.
HPROFILE OpenProfileForReading(const std::string& path) {
    // The colour system takes a name without a separator for one in the colour directory.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // The record takes a pointer to writable memory, hence a copy of the path instead of c_str().
    // Its size counts the terminating zero, and the copy has to live until the open call returns.
    std::vector<char> name(file.begin(), file.end());
    name.push_back('\0');
    PROFILE record = {PROFILE_FILENAME, name.data(), DWORD(name.size())};
    return OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// Asks twice: once without a buffer for the size, then with a buffer of that size. `directory` is
// written only on success.
bool ColorDirectory(std::string& directory, std::string& why) {
    DWORD size = 0;
    SetLastError(ERROR_SUCCESS);
    // This call is expected to fail for want of a buffer; what matters is the size it leaves, so
    // its result is not tested.
    GetColorDirectoryA(nullptr, nullptr, &size);
    std::vector<char> text(size ? size : 1, '\0');
    // A size still at 0 means that the first call found no directory. The second call is then
    // skipped, and the last error is still the first call's.
    if (size == 0 || !GetColorDirectoryA(nullptr, text.data(), &size)) {
        why = DirectoryTrouble(GetLastError());
        return false;
    }
    directory = text.data();
    return true;
}

// Opening a profile does not prove it sound, so validity is asked for separately, and the header
// is read only once the profile is found valid. `header` should be used only after a true result.
bool ReadProfileHeader(const std::string& path, PROFILEHEADER& header, std::string& why) {
    // Cleared so that an old error on this thread is not reported as the cause.
    SetLastError(ERROR_SUCCESS);
    HPROFILE profile = OpenProfileForReading(path);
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
    if (!ok) {
        // The colour system says only that a required tag is missing or unreadable; the
        // elements themselves tell which.
        const DWORD error = GetLastError();
        // UnreadableTag reads elements through the open handle, so it has to run before the
        // profile is closed. Its own calls may change the last error, which is why the code was
        // saved first. When it finds nothing to name, the message falls back on the words for the
        // code.
        const std::string damaged = error == ERROR_TAG_NOT_FOUND ? UnreadableTag(profile) : "";
        why =
            "not a usable colour profile (" + (damaged.empty() ? ErrorText(error) : damaged) + ")";
    }
    CloseColorProfile(profile);
    return ok;
}

// A device without associations is a success with an empty list. `names` is cleared before the
// first query, so a failure does not leave the names of an earlier device in it.
bool AssociatedProfiles(const std::string& device, std::vector<std::string>& names,
                        std::string& why) {
    ENUMTYPEA criteria = {};
    criteria.dwSize = sizeof criteria;
    criteria.dwVersion = ENUM_TYPE_VERSION;
    // The fields named in this mask are the ones that restrict the enumeration; a criterion filled
    // in below but missing here would be ignored.
    criteria.dwFields = ET_DEVICENAME | ET_DEVICECLASS;
    criteria.pDeviceName = device.c_str();
    criteria.dwDeviceClass = CLASS_SCANNER;
    names.clear();
    DWORD size = 0, count = 0;
    SetLastError(ERROR_SUCCESS);
    // The sizing call normally reports failure because it has no buffer, so failure alone proves
    // nothing. Only failure together with a count of 0 means that there is nothing to fetch, and
    // the last error then tells an empty list from a real fault.
    if (!EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count) && count == 0) {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            return true;
        why = "the associations of device '" + device + "' cannot be read: " + LastErrorText();
        return false;
    }
    std::vector<BYTE> list(size);
    if (!EnumColorProfilesA(nullptr, &criteria, list.data(), &size, &count)) {
        why = "the associations of device '" + device + "' cannot be read: " + LastErrorText();
        return false;
    }
    // The names lie end to end, each closed by a zero, with one more zero after the last. For
    // "a.icm" and "b.icm" the walk starts at 0, steps 5 + 1 to 6, then to 12, where the zero ends
    // it.
    for (size_t at = 0; at < list.size() && list[at]; at += names.back().size() + 1)
        names.emplace_back(reinterpret_cast<const char*>(list.data() + at));
    return true;
}

namespace {

// Where the stand-in records associations (win32_color.h): one list of file names for
// each device name. The colour system lists only the profiles that open; this is the
// record itself.
const char kAssociationsKey[] = "Software\\imagenh\\Color Profile Associations";

// A key that cannot be opened, a missing value and a value of another type all give an empty list,
// not an error. DeviceAssociations then reports just what the colour system lists.
std::vector<std::string> RecordedAssociations(const std::string& device) {
    std::vector<std::string> names;
    RegistryKey key;
    RegistryValue value;
    if (key.Open(HKEY_LOCAL_MACHINE, kAssociationsKey, KEY_READ) != ERROR_SUCCESS ||
        key.Get(device, value) != ERROR_SUCCESS || value.type != REG_MULTI_SZ)
        return names;
    std::string text(value.data.begin(), value.data.end());
    // Unlike the walk in AssociatedProfiles, this one accepts data without its closing zeros: when
    // no zero is found, the rest of the text is the last name and the walk ends.
    for (size_t at = 0; at < text.size() && text[at];) {
        size_t end = text.find('\0', at);
        names.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return names;
}

} // namespace

// Recorded names come first, in recorded order, then listed names that the record lacks.
// `associations` is cleared only after both the directory and the list were read, so a failure
// there leaves the caller's list as it was.
bool DeviceAssociations(const std::string& device, std::vector<Association>& associations,
                        std::string& why) {
    std::vector<std::string> listed;
    std::string directory;
    if (!ColorDirectory(directory, why) || !AssociatedProfiles(device, listed, why))
        return false;
    associations.clear();
    std::vector<std::string> recorded = RecordedAssociations(device);
    for (const std::string& name : recorded) {
        Association association;
        association.name = name;
        // Names are compared byte for byte, so a difference in case alone makes two different
        // names.
        association.present = std::find(listed.begin(), listed.end(), name) != listed.end();
        if (!association.present) {
            const std::string path = directory + "/" + name;
            // The enumeration leaves a bad profile out without a reason, so the file is opened
            // here to obtain one. The error is taken before the handle is closed, since closing
            // may change it.
            SetLastError(ERROR_SUCCESS);
            HPROFILE profile = OpenProfileForReading(path);
            DWORD error = GetLastError();
            if (profile)
                CloseColorProfile(profile);
            association.why =
                error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? path + " is missing"
                    : path + " cannot be opened as a profile (" + ErrorText(error) + ")";
        }
        associations.push_back(association);
    }
    // Whatever the colour system lists is an association, recorded here or not.
    for (const std::string& name : listed)
        if (std::find(recorded.begin(), recorded.end(), name) == recorded.end())
            associations.push_back({name, true, ""});
    return true;
}

// The checks run from cheap to costly: the class and colour space come from a header already read,
// and only a profile that passes both is opened for a trial transform. `header` has to belong to
// the file at `path`, which is not compared here.
bool ServesAsRgbDestination(const std::string& path, const PROFILEHEADER& header,
                            std::string& why) {
    if (const char* kind = ClassThatIsNoDestination(header.phClass)) {
        why = std::string("it is ") + kind + ", not a destination for colours";
        return false;
    }
    if (header.phDataColorSpace != 0x52474220) { // 'RGB '
        why = "its colours are '" + SignatureText(header.phDataColorSpace) +
              "', and matched scans are RGB";
        return false;
    }
    HPROFILE destination = OpenProfileForReading(path);
    if (!destination) {
        why = "it cannot be opened (" + LastErrorText() + ")";
        return false;
    }
    // The library's request, from the standard RGB space.
    LOGCOLORSPACEA source = {};
    // The signature, version and size identify the structure to the colour system; the remaining
    // fields choose the source space and the rendering intent.
    source.lcsSignature = LCS_SIGNATURE;
    source.lcsVersion = 0x400;
    source.lcsSize = sizeof source;
    source.lcsCSType = LCS_sRGB;
    source.lcsIntent = LCS_GM_GRAPHICS;
    SetLastError(ERROR_SUCCESS);
    // Whether the transform can be built is the whole answer; no colour is converted, and the
    // transform is deleted at once.
    HTRANSFORM transform =
        CreateColorTransformA(&source, destination, nullptr, BEST_MODE | USE_RELATIVE_COLORIMETRIC);
    DWORD error = GetLastError();
    // Both outcomes pass through this one close. The error was copied just before, because closing
    // may replace it.
    CloseColorProfile(destination);
    if (transform) {
        DeleteColorTransform(transform);
        return true;
    }
    why = error == ERROR_INVALID_TRANSFORM
              ? "it holds no conversion into its device's colours (a BToA0 table, or "
                "colorants and tone curves)"
              : "the colour system cannot convert into it (" + ErrorText(error) + ")";
    return false;
}

// Takes the value in host order, as the header holds it. Zero, an unset field, comes out as "-".
std::string SignatureText(uint32_t signature) {
    if (signature == 0)
        return "-";
    std::string text;
    // The highest byte is the first character: 0x52474220 gives 'R', 'G', 'B' and a space, which
    // the last line trims to "RGB". One unprintable byte turns the whole value into hex, and
    // characters gathered so far are dropped.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(signature >> shift);
        if (!std::isprint(uint8_t(c))) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", signature);
            return hex;
        }
        text += c;
    }
    // Signatures are padded with spaces ('RGB ').
    return text.erase(text.find_last_not_of(' ') + 1);
}

// A file that cannot be opened and a profile without the tag both give "", so a caller cannot tell
// them apart here.
std::string ProfileDescription(const std::string& path) {
    HPROFILE profile = OpenProfileForReading(path);
    if (!profile)
        return "";
    const TAGTYPE kDescription = 0x64657363; // 'desc'
    DWORD size = 0;
    BOOL shared = FALSE;
    // Only the size is wanted. If the tag is absent, `size` stays 0 and the second read is
    // skipped.
    GetColorProfileElement(profile, kDescription, 0, &size, nullptr, &shared);
    std::vector<uint8_t> element(std::min<size_t>(size, kMostDescriptionBytes));
    // From here `size` is the length of the buffer, not of the element: an element of 100000 bytes
    // is asked for with 65536. DescriptionText therefore has to cope with text that is cut off.
    size = DWORD(element.size());
    bool read = size > 0 &&
                GetColorProfileElement(profile, kDescription, 0, &size, element.data(), &shared);
    CloseColorProfile(profile);
    return read ? DescriptionText(element.data(), size) : "";
}

// Call this straight after the failing call; another system call in between may replace the error.
std::string LastErrorText() {
    return ErrorText(GetLastError());
}

// Looks the code up in the table first, then in the registry's range, and at last gives the bare
// number, so every code yields some text.
std::string ErrorText(DWORD error) {
    const struct {
        DWORD code;
        const char* words;
    } known[] = {
        {ERROR_SUCCESS, "no reason given"},
        {ERROR_FILE_NOT_FOUND, "not found"},
        {ERROR_PATH_NOT_FOUND, "not found"},
        {ERROR_ACCESS_DENIED, "access denied"},
        {ERROR_INVALID_HANDLE, "invalid handle"},
        {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ERROR_OUTOFMEMORY, "not enough memory"},
        {ERROR_INVALID_DATA, "the stored data is not what was expected"},
        {ERROR_NO_MORE_FILES, "nothing matches"},
        {ERROR_NOT_SUPPORTED, "not supported"},
        {ERROR_INVALID_PARAMETER, "invalid parameter"},
        {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
        {ERROR_DIRECTORY, "not a directory"},
        {ERROR_INVALID_PROFILE, "not a valid profile"},
        {ERROR_TAG_NOT_FOUND,
         "a tag that ICC.1 requires for its class is missing or cannot be read"},
        {ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE, "the profile is not associated with the device"},
        {ERROR_PROFILE_NOT_FOUND, "no such profile"},
        {ERROR_INVALID_COLORSPACE, "invalid colour space"},
        {ERROR_INVALID_TRANSFORM, "the colour system cannot build the transform"},
        {ERROR_COLORSPACE_MISMATCH, "the profiles' colour spaces do not fit together"},
    };
    for (const auto& entry : known)
        if (entry.code == error)
            return entry.words;
    // Associations are kept in the registry.
    if (error >= DWORD(ERROR_BADDB) && error <= DWORD(ERROR_KEY_DELETED))
        return RegistryErrorText(LSTATUS(error));
    // A number is still something a user can look up: 9999 gives "Windows error 9999".
    return "Windows error " + std::to_string(error);
}
