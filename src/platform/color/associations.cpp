/*
 * Keeps the colour profiles associated with each device as a list of file names in the registry,
 * and exports the calls that add and remove one. Both calls check their arguments, reduce the
 * profile to its file name and hand UpdateAssociations a small change to apply between reading the
 * list and writing it back. ReadAssociations shares ReadList with them but opens the key for
 * reading only. Registry errors travel as return values until Fail makes them the thread's last
 * error.
 */
#include "color/associations.h"

#include <algorithm>

#include "color/color_directory.h"
#include "color/profile_object.h"
#include "kernel/host_path.h"

namespace platform {

namespace {

constexpr const char* kAssociationsKey = "Software\\imagenh\\Color Profile Associations";

// Names in a MULTI_SZ of the given size; a list without its final zeros still ends
// at the end of the data.
std::vector<std::string> SplitMultiString(const std::vector<char>& data) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = start;
        while (end < data.size() && data[end] != '\0')
            ++end;
        // An empty string ends the list, so "a.icc", "b.icc" and the closing zero give two names
        // and anything after that is ignored.
        if (end == start)
            break;
        names.emplace_back(data.data() + start, end - start);
        start = end + 1;
    }
    return names;
}

// Closes the key on every way out of a function. Pass out() to one open call only, since a second
// would overwrite the first handle without closing it.
class Key {
  public:
    ~Key() {
        if (handle_)
            RegCloseKey(handle_);
    }
    HKEY* out() { return &handle_; }
    HKEY get() const { return handle_; }

  private:
    HKEY handle_ = nullptr;
};

// The device's list as the open key holds it; a device without a value has none.
LONG ReadList(HKEY key, const char* deviceName, std::vector<std::string>& profiles) {
    profiles.clear();
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer, this call reports only the type and the size to allocate.
    LONG status = RegQueryValueExA(key, deviceName, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    // A value of another type is an error and not an empty list, so an update never overwrites it.
    if (type != REG_MULTI_SZ)
        return ERROR_INVALID_DATA;
    std::vector<char> data(size);
    status = RegQueryValueExA(key, deviceName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                              &size);
    if (status != ERROR_SUCCESS)
        return status;
    // The second call may return fewer bytes than the first announced, and the surplus must not be
    // read as names.
    data.resize(std::min<size_t>(size, data.size()));
    profiles = SplitMultiString(data);
    return ERROR_SUCCESS;
}

// Reads, changes and writes the device's list through one writing handle, so that the
// whole update is one transaction of the hive. An empty list removes the value.
template <typename Change> LONG UpdateAssociations(const char* deviceName, Change change) {
    Key key;
    // Creates the key when it is missing, so the first association on a machine needs no setup.
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAssociationsKey, 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    std::vector<std::string> profiles;
    status = ReadList(key.get(), deviceName, profiles);
    if (status == ERROR_SUCCESS)
        status = change(profiles);
    if (status != ERROR_SUCCESS)
        return status;
    // Reached when the last name is taken out. Disassociating a device that has no list does not
    // get here, because its change has already failed.
    if (profiles.empty())
        return RegDeleteValueA(key.get(), deviceName);
    std::string data;
    // Each name gets its own zero and the list one more: "a.icc" and "b.icc" take 13 bytes.
    for (const std::string& name : profiles)
        data.append(name).push_back('\0');
    data.push_back('\0');
    return RegSetValueExA(key.get(), deviceName, 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

} // namespace

LONG ReadAssociations(const char* deviceName, std::vector<std::string>& profiles) {
    profiles.clear();
    Key key;
    LONG status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAssociationsKey, 0, KEY_QUERY_VALUE, key.out());
    // A missing key means that nothing has been associated yet, and reading does not create it.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    return ReadList(key.get(), deviceName, profiles);
}

} // namespace platform

namespace {

// Only the local machine is served, so machineName must be null. The last error is set here, and
// callers just return FALSE.
bool CheckCaller(PCSTR machineName, PCSTR profileName, PCSTR deviceName) {
    if (machineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!profileName || !*platform::FileNamePart(profileName) || !deviceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool Fail(LONG status) {
    // Registry functions return their status and do not set the last error, which callers of the
    // exported functions expect.
    SetLastError(static_cast<DWORD>(status));
    return false;
}

} // namespace

extern "C" {

BOOL AssociateColorProfileWithDeviceA(PCSTR machineName, PCSTR profileName, PCSTR deviceName) {
    if (!CheckCaller(machineName, profileName, deviceName))
        return FALSE;
    // Only a profile installed in the colour directory can be associated.
    std::string fileName = platform::FileNamePart(profileName);
    std::string path;
    if (!platform::ProfileHostPath(fileName, path))
        return FALSE;
    // Opened only to show that the file can be opened as a profile; the object is dropped before
    // the registry is touched.
    platform::ProfileObject* profile = platform::OpenProfileFile(path);
    if (!profile)
        return FALSE;
    delete profile;

    LONG status = platform::UpdateAssociations(deviceName, [&](std::vector<std::string>& profiles) {
        // Associating again keeps the profile's place.
        if (std::find(profiles.begin(), profiles.end(), fileName) == profiles.end())
            profiles.push_back(fileName);
        return LONG(ERROR_SUCCESS);
    });
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL DisassociateColorProfileFromDeviceA(PCSTR machineName, PCSTR profileName, PCSTR deviceName) {
    if (!CheckCaller(machineName, profileName, deviceName))
        return FALSE;
    // The file itself is not looked for, so a profile that has since been deleted can still be
    // disassociated.
    std::string fileName = platform::FileNamePart(profileName);
    LONG status = platform::UpdateAssociations(deviceName, [&](std::vector<std::string>& profiles) {
        // Names are compared byte for byte, so a different letter case is not found.
        auto found = std::find(profiles.begin(), profiles.end(), fileName);
        if (found == profiles.end())
            return LONG(ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE);
        profiles.erase(found);
        return LONG(ERROR_SUCCESS);
    });
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}
}
