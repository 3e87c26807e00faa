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

// One registry transaction over both hives: what is done through it is kept only when
// Commit succeeds; it is rolled back when it goes otherwise.
class RegistryTransaction {
  public:
    RegistryTransaction() = default;
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;
    ~RegistryTransaction() { Rollback(); }

    LSTATUS Begin();
    LSTATUS Commit();
    void Rollback();
    HANDLE Handle() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

// One open key; closed when it goes. Keys opened or created in a transaction read and
// write inside it.
class RegistryKey {
  public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    ~RegistryKey() { Close(); }

    // path below parent, which is a root or an open key's Handle().
    LSTATUS Open(HKEY parent, const std::string& path, REGSAM access,
                 const RegistryTransaction* transaction = nullptr);
    // *created, when given, tells whether the key is new.
    LSTATUS Create(HKEY parent, const std::string& path,
                   const RegistryTransaction* transaction = nullptr, bool* created = nullptr);
    HKEY Handle() const { return key_; }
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

// Windows allows key trees of this many levels below a root.
constexpr size_t kDeepestKey = 512;

// Deletes a key with everything below it, in transaction when one is given, else in
// one of its own; a missing key is not an error. deleted, when given, receives the
// path of every key deleted, children first. It works through the tree one level at a
// time from each parent's handle, so its cost is linear in the number of keys at any
// depth. A subkey named "" cannot be reached by name: it fails the deletion with
// ERROR_BADKEY, and the transaction's other work is then to be rolled back.
LSTATUS DeleteKeyTree(HKEY root, const std::string& path,
                      const RegistryTransaction* transaction = nullptr,
                      std::vector<std::string>* deleted = nullptr);

// Every key of the tree at path, parents first, in enumeration order, each visited
// once from its parent's handle. A subkey named "" (which no name reaches) is left out
// and its parent's path added to skipped; a tree deeper than kDeepestKey levels below
// the root fails with ERROR_INVALID_PARAMETER.
struct TreeKey {
    std::string path;
    std::vector<RegistryValue> values;
};
LSTATUS ReadKeyTree(HKEY root, const std::string& path, std::vector<TreeKey>& keys,
                    std::vector<std::string>& skipped);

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

// The same for the result of DeleteKeyTree, which also explains ERROR_BADKEY.
std::string TreeErrorText(LSTATUS status, HKEY root);

// Type names of the command line: sz, expand_sz, binary, dword, dword_be, link, multi_sz,
// none, qword; any other type as its number.
std::string TypeName(DWORD type);

#endif
