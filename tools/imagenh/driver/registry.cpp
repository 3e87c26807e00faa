#include "registry.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef IMAGENH_SETTINGS_VERSION
#define IMAGENH_SETTINGS_VERSION "1.2"
#endif

namespace {
// The longest value name the registry allows, with its terminating zero.
const DWORD kNameBuffer = 16384;
} // namespace

LSTATUS RegistryKey::Open(HKEY root, const std::string& path, REGSAM access) {
    Close();
    return RegOpenKeyExA(root, path.c_str(), 0, access, &key_);
}

LSTATUS RegistryKey::Create(HKEY root, const std::string& path) {
    Close();
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
}

LSTATUS RegistryKey::Close() {
    if (!key_)
        return ERROR_SUCCESS;
    LSTATUS status = RegCloseKey(key_);
    key_ = nullptr;
    return status;
}

LSTATUS RegistryKey::Get(const std::string& name, RegistryValue& value) const {
    DWORD size = 0;
    value.name = name;
    LSTATUS status = RegQueryValueExA(key_, name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between the two queries; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        value.data.resize(size);
        status = RegQueryValueExA(key_, name.c_str(), nullptr, &value.type,
                                  size ? value.data.data() : nullptr, &size);
        if (status == ERROR_SUCCESS) {
            value.data.resize(size);
            return status;
        }
    }
    return status;
}

LSTATUS RegistryKey::Values(std::vector<RegistryValue>& values) const {
    values.clear();
    std::vector<char> name(kNameBuffer);
    for (DWORD index = 0;; ++index) {
        DWORD length = kNameBuffer;
        LSTATUS status =
            RegEnumValueA(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
        RegistryValue value;
        status = Get(std::string(name.data(), length), value);
        if (status != ERROR_SUCCESS)
            return status;
        values.push_back(value);
    }
}

LSTATUS RegistryKey::Subkeys(std::vector<std::string>& names) const {
    names.clear();
    std::vector<char> name(kNameBuffer);
    for (DWORD index = 0;; ++index) {
        DWORD length = kNameBuffer;
        LSTATUS status =
            RegEnumKeyExA(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
        names.emplace_back(name.data(), length);
    }
}

LSTATUS RegistryKey::Set(const RegistryValue& value) {
    return RegSetValueExA(key_, value.name.c_str(), 0, value.type, value.data.data(),
                          DWORD(value.data.size()));
}

LSTATUS RegistryKey::Delete(const std::string& name) {
    return RegDeleteValueA(key_, name.c_str());
}

LSTATUS DeleteKeyTree(HKEY root, const std::string& path) {
    RegistryKey key;
    LSTATUS status = key.Open(root, path, KEY_READ);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    std::vector<std::string> subkeys;
    if (status == ERROR_SUCCESS)
        status = key.Subkeys(subkeys);
    key.Close();
    for (const std::string& subkey : subkeys) {
        if (status != ERROR_SUCCESS)
            break;
        status = DeleteKeyTree(root, path + "\\" + subkey);
    }
    return status == ERROR_SUCCESS ? RegDeleteKeyA(root, path.c_str()) : status;
}

bool RootFromName(const std::string& name, HKEY& root) {
    if (name == "HKEY_LOCAL_MACHINE" || name == "HKLM")
        root = HKEY_LOCAL_MACHINE;
    else if (name == "HKEY_CURRENT_USER" || name == "HKCU")
        root = HKEY_CURRENT_USER;
    else
        return false;
    return true;
}

std::string RootName(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string DeviceKeyPath(const std::string& device) {
    return "Software\\Quarnel\\WIA\\" IMAGENH_SETTINGS_VERSION "\\Devices\\" + device;
}

std::string HiveFile(HKEY root) {
#ifdef _WIN32
    (void)root;
    return "";
#else
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    bool machine = root == HKEY_LOCAL_MACHINE;
    std::string file = variable(machine ? "IMAGENH_MACHINE_HIVE" : "IMAGENH_USER_HIVE");
    if (!file.empty())
        return file;
    std::string data = variable("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = variable("HOME");
        const passwd* entry = home.empty() ? getpwuid(getuid()) : nullptr;
        data = (entry && entry->pw_dir ? entry->pw_dir : home) + "/.local/share";
    }
    return data + (machine ? "/imagenh/machine.hive" : "/imagenh/user.hive");
#endif
}

std::string RegistryErrorText(LSTATUS status, HKEY root) {
    std::string words = RegistryErrorText(status);
    std::string file = HiveFile(root);
    if (file.empty())
        return words;
    const std::string hive = "the registry hive";
    if (words.compare(0, hive.size(), hive) == 0)
        return hive + " " + file + words.substr(hive.size());
    if (status == ERROR_ACCESS_DENIED)
        return words + " to " + hive + " " + file;
    return words;
}

std::string TypeName(DWORD type) {
    static const char* const names[] = {"none",  "sz",       "expand_sz", "binary",
                                        "dword", "dword_be", "link",      "multi_sz"};
    if (type < sizeof names / sizeof names[0])
        return names[type];
    return type == REG_QWORD ? "qword" : std::to_string(type);
}
