// The tool's use of the platform's registry (the Win32 Reg* functions), as an installer or
// a settings panel on Windows would use it.
#ifndef IMAGENH_TOOL_REGISTRY_H
#define IMAGENH_TOOL_REGISTRY_H

#include <cstdint>
#include <string>
#include <vector>

#include "registry_errors.h"
#include "win32.h"

struct RegistryValue {
    std::string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

// One open key; closed when it goes.
class RegistryKey {
  public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { Close(); }

    LSTATUS Open(HKEY root, const std::string& path, REGSAM access);
    LSTATUS Create(HKEY root, const std::string& path);
    // Flushes and closes; the key's writes become durable together.
    LSTATUS Close();

    LSTATUS Values(std::vector<RegistryValue>& values) const;
    LSTATUS Subkeys(std::vector<std::string>& names) const;
    LSTATUS Get(const std::string& name, RegistryValue& value) const;
    LSTATUS Set(const RegistryValue& value);
    LSTATUS Delete(const std::string& name);

  private:
    HKEY key_ = nullptr;
};

// Deletes a key with everything below it; a missing key is not an error.
LSTATUS DeleteKeyTree(HKEY root, const std::string& path);

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" (and their short forms HKLM, HKCU); false for
// any other root.
bool RootFromName(const std::string& name, HKEY& root);
std::string RootName(HKEY root);

// The device settings key of the library's version, below either root.
std::string DeviceKeyPath(const std::string& device);

// The file that holds root's hive under the stand-in, where IMAGENH_MACHINE_HIVE or
// IMAGENH_USER_HIVE or the data folder puts it; empty on Windows.
std::string HiveFile(HKEY root);

// A registry result code in words; failures of the hive itself name root's hive file.
std::string RegistryErrorText(LSTATUS status, HKEY root);

// Type names of the command line: sz, expand_sz, binary, dword, dword_be, link, multi_sz,
// none, qword; any other type as its number.
std::string TypeName(DWORD type);

#endif
