/*
 * Wraps the Win32 registry calls in key and transaction objects, and builds tree deletion, tree
 * reading and error texts on them. The tree functions walk with a vector of open levels instead of
 * recursion, so depth costs heap and not stack. DeleteKeyTree works inside a transaction, the
 * caller's or its own, while ReadKeyTree reads without one. Functions pass on LSTATUS codes, and
 * RegistryErrorText and TreeErrorText turn these into words, with the hive's file where there is
 * one.
 */
#include "registry.h"

#include <algorithm>
#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef IMAGENH_SETTINGS_VERSION
// Has to be a string literal, since DeviceKeyPath joins it to its neighbours at compile time. A
// build may define another value; programs built with different values use different device keys.
#define IMAGENH_SETTINGS_VERSION "1.2"
#endif

namespace {
// The longest value name the registry allows, with its terminating zero.
const DWORD kNameBuffer = 16384;
} // namespace

// Starting again abandons whatever was open, so changes not yet committed are lost. After a
// failure the object holds no transaction.
LSTATUS RegistryTransaction::Begin() {
    Rollback();
    HANDLE handle = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    // CreateTransaction reports failure with INVALID_HANDLE_VALUE, not null. The handle is stored
    // only after this test, because the other methods take any non-null handle for an open
    // transaction.
    if (handle == INVALID_HANDLE_VALUE)
        return LSTATUS(GetLastError());
    handle_ = handle;
    return ERROR_SUCCESS;
}

// Needs a successful Begin before it. The transaction is over whatever the result: the handle is
// closed after a failed commit too, and a later Rollback does nothing.
LSTATUS RegistryTransaction::Commit() {
    // The error is read here because CloseHandle may change it.
    LSTATUS status = CommitTransaction(handle_) ? ERROR_SUCCESS : LSTATUS(GetLastError());
    CloseHandle(handle_);
    handle_ = nullptr;
    return status;
}

// Does nothing when no transaction is open, so it may be called at any time, also twice.
void RegistryTransaction::Rollback() {
    if (!handle_)
        return;
    RollbackTransaction(handle_);
    CloseHandle(handle_);
    handle_ = nullptr;
}

// One object holds one key, so the previous key is closed first, even if the new one then fails to
// open. With a transaction the key sees and makes changes as part of it; null means a plain open.
LSTATUS RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access,
                          const RegistryTransaction* transaction) {
    Close();
    if (transaction)
        return RegOpenKeyTransactedA(parent, path.c_str(), 0, access, &key_, transaction->Handle(),
                                     nullptr);
    return RegOpenKeyExA(parent, path.c_str(), 0, access, &key_);
}

// Opens the key if it exists and makes it if not; `created` tells the two apart.
LSTATUS RegistryKey::Create(HKEY parent, const std::string& path,
                            const RegistryTransaction* transaction, bool* created) {
    Close();
    // Starts at 0, which is neither disposition, so `created` comes out false when the call fails.
    DWORD disposition = 0;
    LSTATUS status =
        transaction
            ? RegCreateKeyTransactedA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_READ | KEY_WRITE, nullptr, &key_, &disposition,
                                      transaction->Handle(), nullptr)
            : RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key_, &disposition);
    if (created)
        *created = disposition == REG_CREATED_NEW_KEY;
    return status;
}

// Closing an empty object succeeds. The handle is forgotten even if the system reports an error,
// so it is not closed twice.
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
        // On the first pass `size` is from the query above, later from the attempt that did not
        // fit. If a value grows from 10 bytes to 14 in between, the read gives ERROR_MORE_DATA
        // with 14, the buffer grows, and the next read succeeds.
        value.data.resize(size);
        status = RegQueryValueExA(key_, name.c_str(), nullptr, &value.type,
                                  size ? value.data.data() : nullptr, &size);
        if (status == ERROR_SUCCESS) {
            // The value may also have shrunk, so the buffer is cut to what was really read.
            value.data.resize(size);
            return status;
        }
    }
    return status;
}

namespace {

// The name at each position in turn, from enumerate(index, buffer, &length), to take(name),
// until the enumeration ends.
template <typename Enumerate, typename Take>
LSTATUS EnumerateNames(Enumerate enumerate, Take take) {
    std::vector<char> name(kNameBuffer);
    for (DWORD index = 0;; ++index) {
        // The call overwrites the length with that of the name it found, so it has to be set back
        // to the buffer's size for each name.
        DWORD length = kNameBuffer;
        LSTATUS status = enumerate(index, name.data(), &length);
        // The status of take() passes through the same tests as the enumeration's: an error stops
        // the walk, and ERROR_NO_MORE_ITEMS would end it as a success.
        if (status == ERROR_SUCCESS)
            status = take(std::string(name.data(), length));
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
    }
}

} // namespace

LSTATUS RegistryKey::Values(std::vector<RegistryValue>& values) const {
    values.clear();
    return EnumerateNames(
        [this](DWORD index, char* name, DWORD* length) {
            // Only the name is enumerated. Get fetches the type and data, since it already copes
            // with a value that changes size.
            return RegEnumValueA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        },
        [&](const std::string& name) {
            RegistryValue value;
            // One value that cannot be read ends the whole listing with its error; those read
            // before it remain in `values`.
            LSTATUS status = Get(name, value);
            if (status == ERROR_SUCCESS)
                values.push_back(std::move(value));
            return status;
        });
}

// Gives names relative to this key, one level down, not full paths.
LSTATUS RegistryKey::Subkeys(std::vector<std::string>& names) const {
    names.clear();
    return EnumerateNames(
        [this](DWORD index, char* name, DWORD* length) {
            return RegEnumKeyExA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        },
        [&](const std::string& name) {
            names.push_back(name);
            return ERROR_SUCCESS;
        });
}

// Writes the bytes as they stand. For string types the caller includes the terminating zeros in
// the data, as the registry expects.
LSTATUS RegistryKey::Set(const RegistryValue& value) {
    return RegSetValueExA(key_, value.name.c_str(), 0, value.type, value.data.data(),
                          DWORD(value.data.size()));
}

LSTATUS RegistryKey::Delete(const std::string& name) {
    return RegDeleteValueA(key_, name.c_str());
}

namespace {

// One level of a walk down a tree: the key open, its path, and the name it has below
// its parent.
struct Level {
    RegistryKey key;
    std::string path, name;
    // Used by ReadKeyTree alone. DeleteBelow asks for position 0 each time, because the keys move
    // up as it deletes.
    DWORD next = 0; // the next subkey to visit
};

// The subkey at index of key, or ERROR_NO_MORE_ITEMS.
LSTATUS SubkeyAt(const RegistryKey& key, DWORD index, std::string& name) {
    std::vector<char> buffer(kNameBuffer);
    DWORD length = kNameBuffer;
    LSTATUS status = RegEnumKeyExA(key.Handle(), index, buffer.data(), &length, nullptr, nullptr,
                                   nullptr, nullptr);
    // On success the length excludes the terminating zero, so the name is taken by length.
    if (status == ERROR_SUCCESS)
        name.assign(buffer.data(), length);
    return status;
}

// Counts the names in a path: one backslash, as in "Software\imagenh", makes 2.
size_t LevelsOf(const std::string& path) {
    return size_t(std::count(path.begin(), path.end(), '\\')) + 1;
}

// Deletes the tree below an open key, deepest keys first; the key itself stays.
LSTATUS DeleteBelow(std::vector<Level>& levels, const RegistryTransaction& transaction,
                    std::vector<std::string>* deleted) {
    // The caller passes levels whose last entry is open; this size marks it, and the walk never
    // pops it. For a key A with B below it and C below B, the loop goes down to C, deletes C, then
    // B, and leaves A.
    size_t bottom = levels.size();
    while (levels.size() >= bottom) {
        // This reference dies with the next push_back or pop_back, so neither branch uses it after
        // changing the vector.
        Level& level = levels.back();
        std::string name;
        // Deleting a subkey moves the next one to position 0.
        LSTATUS status = SubkeyAt(level.key, 0, name);
        // Opening an empty name gives the same key again, so going down would never end. The walk
        // stops with ERROR_BADKEY, which TreeErrorText explains.
        if (status == ERROR_SUCCESS && name.empty())
            return ERROR_BADKEY;
        if (status == ERROR_SUCCESS) {
            Level child;
            // Paths are kept only for the list: a deep tree's paths add up to its depth squared.
            if (deleted)
                child.path = level.path + "\\" + name;
            child.name = name;
            status = child.key.Open(level.key.Handle(), name, KEY_READ, &transaction);
            if (status != ERROR_SUCCESS)
                return status;
            levels.push_back(std::move(child));
            continue;
        }
        if (status != ERROR_NO_MORE_ITEMS)
            return status;
        // The starting key has no subkeys left, so the work is done.
        if (levels.size() == bottom)
            return ERROR_SUCCESS;
        // The key's own handle is closed before the key is deleted through its parent.
        status = level.key.Close();
        // Copied because pop_back destroys the level that holds them, and both are needed
        // afterwards.
        std::string childName = level.name, path = level.path;
        levels.pop_back();
        if (status == ERROR_SUCCESS)
            status = RegDeleteKeyTransactedA(levels.back().key.Handle(), childName.c_str(), 0, 0,
                                             transaction.Handle(), nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        // Added only after the deletion succeeded, so children stand before their parents in the
        // list.
        if (deleted)
            deleted->push_back(path);
    }
    return ERROR_SUCCESS;
}

} // namespace

// Deletes the key at `path` and everything below it. Without a transaction from the caller it
// makes its own and commits it at the end, so either the whole tree goes or nothing does. With the
// caller's, nothing is final until the caller commits. `deleted` may already hold names when an
// error is returned, so it counts only after success.
LSTATUS DeleteKeyTree(HKEY root, const std::string& path, const RegistryTransaction* transaction,
                      std::vector<std::string>* deleted) {
    RegistryTransaction own;
    if (!transaction) {
        LSTATUS status = own.Begin();
        if (status != ERROR_SUCCESS)
            return status;
        transaction = &own;
    }
    std::vector<Level> levels(1);
    levels[0].path = path;
    LSTATUS status = levels[0].key.Open(root, path, KEY_READ, transaction);
    // A tree that is not there counts as deleted, and `deleted` gains nothing.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status == ERROR_SUCCESS)
        status = DeleteBelow(levels, *transaction, deleted);
    // The walk is finished with its levels before the top key itself is deleted.
    levels.clear();
    if (status == ERROR_SUCCESS)
        status = RegDeleteKeyTransactedA(root, path.c_str(), 0, 0, transaction->Handle(), nullptr);
    if (status == ERROR_SUCCESS && deleted)
        deleted->push_back(path);
    // Only its own transaction is committed here. The commit's status becomes the result, since a
    // failed commit leaves the tree in place.
    if (status == ERROR_SUCCESS && transaction == &own)
        status = own.Commit();
    return status;
}

// Lists each key before its subkeys, the order in which they could be created again. Unlike
// DeleteKeyTree, it returns an error for a missing path. After an error `keys` holds only the part
// read so far.
LSTATUS ReadKeyTree(HKEY root, const std::string& path, std::vector<TreeKey>& keys,
                    std::vector<std::string>& skipped) {
    keys.clear();
    skipped.clear();
    std::vector<Level> levels(1);
    levels[0].path = path;
    LSTATUS status = levels[0].key.Open(root, path, KEY_READ);
    // The levels of `path` above its last name, so that the depth limit applies to the full path
    // and not just to the part below the starting key.
    size_t levelsAbove = LevelsOf(path) - 1;
    while (status == ERROR_SUCCESS && !levels.empty()) {
        Level& level = levels.back();
        // True only on the first visit, as the position moves on below. The walk comes back to a
        // level after each child, and the key must not be listed again.
        if (level.next == 0) {
            keys.push_back({level.path, {}});
            status = level.key.Values(keys.back().values);
            if (status != ERROR_SUCCESS)
                break;
        }
        std::string name;
        status = SubkeyAt(level.key, level.next++, name);
        // This level is exhausted. The status is reset because the loop runs only while it is
        // ERROR_SUCCESS, and the parent may have more subkeys.
        if (status == ERROR_NO_MORE_ITEMS) {
            levels.pop_back();
            status = ERROR_SUCCESS;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        // A subkey with an empty name cannot be opened by name, so its parent's path is noted and
        // the walk goes on with the next position.
        if (name.empty()) {
            skipped.push_back(level.path);
            continue;
        }
        // Tests the depth the child would have. For a starting path of two names, levelsAbove is
        // 1, and a first child gives 1 + 1 + 1 = 3, the names in its path.
        if (levelsAbove + levels.size() + 1 > kDeepestKey)
            return ERROR_INVALID_PARAMETER;
        Level child;
        child.path = level.path + "\\" + name;
        child.name = name;
        status = child.key.Open(level.key.Handle(), name, KEY_READ);
        // Pushed even if the open failed; the loop's condition then ends the walk and the error is
        // returned.
        levels.push_back(std::move(child));
    }
    return status;
}

// Accepts just these four spellings, in capitals; for others `root` is left unchanged.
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

// The file that stands behind a root, for use in messages. An empty result, as on Windows, tells
// RegistryErrorText that there is no file to name.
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
    // An explicit setting for this root wins and is used as it is, without a check that it is
    // absolute or exists.
    std::string file = variable(machine ? "IMAGENH_MACHINE_HIVE" : "IMAGENH_USER_HIVE");
    if (!file.empty())
        return file;
    std::string data = variable("XDG_DATA_HOME");
    // The XDG base directory rules call for an absolute path, so a relative one is treated like a
    // missing one.
    if (data.empty() || data[0] != '/') {
        std::string home = variable("HOME");
        // The user database is asked only when HOME is unset or empty. With HOME=/home/a the
        // user's hive is /home/a/.local/share/imagenh/user.hive.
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
    // Words that already begin with the hive get the file's name inserted after it, so the hive is
    // not mentioned twice. Other words stay as they are, except that a denied access gains the
    // file at its end.
    if (words.compare(0, hive.size(), hive) == 0)
        return hive + " " + file + words.substr(hive.size());
    if (status == ERROR_ACCESS_DENIED)
        return words + " to " + hive + " " + file;
    return words;
}

std::string TreeErrorText(LSTATUS status, HKEY root) {
    // DeleteBelow returns this code for an empty subkey name, so the text suits errors from
    // DeleteKeyTree and not registry errors in general.
    if (status == ERROR_BADKEY)
        return "a key below it is named \"\", which no name reaches, so the tree cannot be "
               "deleted; nothing was deleted";
    return RegistryErrorText(status, root);
}

std::string TypeName(DWORD type) {
    // The position is the type's own number, REG_NONE at 0 to REG_MULTI_SZ at 7, so the order must
    // not change. REG_QWORD lies beyond the table and is handled apart; other types come out as
    // their number, 8 as "8".
    static const char* const names[] = {"none",  "sz",       "expand_sz", "binary",
                                        "dword", "dword_be", "link",      "multi_sz"};
    if (type < sizeof names / sizeof names[0])
        return names[type];
    return type == REG_QWORD ? "qword" : std::to_string(type);
}
