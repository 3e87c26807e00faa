/*
 * Imports a registry file as a single transaction. The file is read and parsed, every edit is
 * checked before the first change, and then the keys are applied in file order and committed; a
 * failure while applying rolls everything back. A dry run takes the same path through the real
 * registry calls, collects a line for each change, and rolls back at the end. The list of targets
 * runs parallel to the file's keys, so both are read with the same index.
 */
#include "commands/reg_import.h"

#include <cstdio>

#include "cli/arguments.h"
#include "cli/console.h"
#include "driver/registry.h"
#include "io/file_io.h"
#include "regfile/reg_file.h"
#include "regfile/windows_1252.h"

namespace {

// The longest names Windows accepts: a key's own name, and a value's.
constexpr size_t kLongestKeyName = 255;
constexpr size_t kLongestValueName = 16383;

// Where one key edit applies, worked out by CheckEdits so that applying does not have to take the
// path apart again.
struct Target {
    HKEY root = nullptr;
    std::string path; // below the root
};

// Splits at each backslash: "A\B" gives A and B. The result has at least one part, even for an
// empty path, and a trailing backslash adds an empty last part.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = path.find('\\', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

// The device tree's names are ASCII, so ASCII case folding compares them exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// True for the device tree and every key above it; deleting them takes --force.
bool HoldsDeviceTree(const std::vector<std::string>& parts) {
    // The last character of the device path, its separator, is cut off so that Parts adds no empty
    // part. What follows is a prefix test: for a tree A\B\C, the keys A, A\B and A\B\C give true,
    // while A\X and the deeper A\B\C\D give false, so a single device's key can be deleted without
    // --force.
    std::string devices = DeviceKeyPath("");
    std::vector<std::string> tree = Parts(devices.substr(0, devices.size() - 1));
    if (parts.size() > tree.size())
        return false;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!SameName(parts[i], tree[i]))
            return false;
    return true;
}

// Everything that can be known before the first change: each key's root and depth, the
// length of every name, and the deletions that need --force.
bool CheckEdits(const std::string& source, const RegFile& file, const ImportOptions& options,
                std::vector<Target>& targets) {
    // Always returns false, so that a check can report and leave in one statement.
    auto refuse = [&](size_t line, const std::string& why) {
        Console::Error(source + ":" + std::to_string(line), why + "; nothing was imported");
        return false;
    };
    for (const RegKeyEdit& key : file.keys) {
        Target target;
        // "HKEY_CURRENT_USER\Software\X" splits into the root's name and "Software\X". Without a
        // backslash the path stays empty and the key is refused, so an edit cannot apply to a root
        // itself.
        size_t slash = key.path.find('\\');
        target.path = slash == std::string::npos ? "" : key.path.substr(slash + 1);
        if (!RootFromName(key.path.substr(0, slash), target.root) || target.path.empty())
            return refuse(key.line, "'" + PrintableUtf8(key.path) +
                                        "' is not below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
        std::vector<std::string> parts = Parts(target.path);
        if (parts.size() > kDeepestKey)
            return refuse(key.line, "the key is " + std::to_string(parts.size()) +
                                        " levels deep; the registry allows " +
                                        std::to_string(kDeepestKey));
        for (const std::string& part : parts)
            if (part.size() > kLongestKeyName)
                return refuse(key.line, "a key name of " + std::to_string(part.size()) +
                                            " characters; the registry allows " +
                                            std::to_string(kLongestKeyName));
        for (const RegValueEdit& value : key.values)
            if (value.name.size() > kLongestValueName)
                return refuse(key.line, "a value name of " + std::to_string(value.name.size()) +
                                            " characters under this key; the registry allows " +
                                            std::to_string(kLongestValueName));
        // Comes before the --force test and does not look at the option, so --force does not allow
        // it.
        if (key.remove && parts.size() == 1 && SameName(parts[0], "Software"))
            return refuse(key.line, "every hive keeps its Software key; [-" +
                                        PrintableUtf8(key.path) + "] cannot be imported");
        if (key.remove && HoldsDeviceTree(parts) && !options.force)
            return refuse(key.line, "[-" + PrintableUtf8(key.path) +
                                        "] would delete the device settings (" +
                                        RootName(target.root) + "\\" + DeviceKeyPath("") +
                                        "...); give --force to allow it");
        // Exactly one target is added for each key, in file order; ImportRegFile pairs them by
        // index.
        targets.push_back(target);
    }
    return true;
}

// What the import does, one line each, for --dry-run.
struct Changes {
    // Kept back until the whole import has gone through, so a dry run that fails prints no partial
    // list.
    std::vector<std::string> lines;
    void Add(const char* what, HKEY root, const std::string& path,
             const std::string* value = nullptr) {
        // A null `value` makes a line about the key alone, while an empty name means the key's
        // default value.
        std::string line = std::string(what) + " " + PrintableUtf8(RootName(root) + "\\" + path);
        if (value)
            line += value->empty() ? " (Default)" : " \"" + PrintableUtf8(*value) + "\"";
        lines.push_back(line);
    }
};

LSTATUS ApplyValue(RegistryKey& key, const Target& target, const RegValueEdit& edit,
                   Changes* changes) {
    RegistryValue old;
    // The old value is read only when changes are recorded. Otherwise `found` is just a
    // placeholder that passes the next test, and nothing is reported from it.
    LSTATUS found = changes ? key.Get(edit.name, old) : ERROR_FILE_NOT_FOUND;
    if (found != ERROR_SUCCESS && found != ERROR_FILE_NOT_FOUND)
        return found;
    if (edit.remove) {
        LSTATUS status = key.Delete(edit.name);
        if (status == ERROR_SUCCESS && changes)
            changes->Add("delete value", target.root, target.path, &edit.name);
        // Deleting a value that is not there counts as done, and it adds no line to the dry run.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    LSTATUS status = key.Set({edit.name, edit.type, edit.data});
    // A value set to the type and data it already has is written but not reported. The same data
    // under another type counts as a change.
    bool same = found == ERROR_SUCCESS && old.type == edit.type && old.data == edit.data;
    if (status == ERROR_SUCCESS && changes && !same)
        changes->Add(found == ERROR_SUCCESS ? "change value" : "create value", target.root,
                     target.path, &edit.name);
    return status;
}

LSTATUS ApplyKey(const RegKeyEdit& edit, const Target& target,
                 const RegistryTransaction& transaction, Changes* changes) {
    // A removed key ends here, and the edit's values are not looked at. The deleted paths are
    // collected only for a dry run, one line for each key of the tree.
    if (edit.remove) {
        std::vector<std::string> deleted;
        LSTATUS status =
            DeleteKeyTree(target.root, target.path, &transaction, changes ? &deleted : nullptr);
        if (changes)
            for (const std::string& path : deleted)
                changes->Add("delete key", target.root, path);
        return status;
    }
    RegistryKey key;
    bool created = false;
    // `created` tells a new key from one that was already there, so an existing key gives no
    // "create key" line.
    LSTATUS status = key.Create(target.root, target.path, &transaction, &created);
    if (status == ERROR_SUCCESS && created && changes)
        changes->Add("create key", target.root, target.path);
    for (size_t v = 0; status == ERROR_SUCCESS && v < edit.values.size(); ++v)
        status = ApplyValue(key, target, edit.values[v], changes);
    // The key is closed even after a failure. The first error is the one returned, and the result
    // of closing counts only when all before it succeeded.
    LSTATUS closed = key.Close();
    return status == ERROR_SUCCESS ? closed : status;
}

} // namespace

int ImportRegFile(const std::string& source, const ImportOptions& options) {
    std::vector<uint8_t> bytes;
    std::string why;
    // The file may be at most 64 << 20 bytes, which is 64 MiB.
    if (!ReadWholeFile(source, bytes, why, uint64_t(64) << 20)) {
        Console::Error(source, why);
        return kExitFailure;
    }
    RegFile file;
    RegParseError error;
    if (!ParseRegFile(std::string(bytes.begin(), bytes.end()), file, error)) {
        Console::Error(source + (error.line ? ":" + std::to_string(error.line) : ""),
                       error.message + "; nothing was imported");
        return kExitFailure;
    }
    std::vector<Target> targets;
    // Has to come before the transaction begins, so that a refused file causes no registry change
    // at all.
    if (!CheckEdits(source, file, options, targets))
        return kExitFailure;
    RegistryTransaction transaction;
    LSTATUS status = transaction.Begin();
    if (status != ERROR_SUCCESS) {
        Console::Error(source,
                       RegistryErrorText(status, HKEY_LOCAL_MACHINE) + "; nothing was imported");
        return kExitFailure;
    }
    Changes changes;
    for (size_t i = 0; i < file.keys.size(); ++i) {
        // Edits are applied in file order within one transaction, so deleting a key and then
        // naming it again leaves it with only the values listed the second time.
        status =
            ApplyKey(file.keys[i], targets[i], transaction, options.dryRun ? &changes : nullptr);
        if (status != ERROR_SUCCESS) {
            transaction.Rollback();
            Console::Error(source + ":" + std::to_string(file.keys[i].line) + ": " +
                               PrintableUtf8(file.keys[i].path),
                           TreeErrorText(status, targets[i].root) +
                               "; nothing was imported, both hives are as they were");
            return kExitFailure;
        }
    }
    if (options.dryRun) {
        // The rollback comes before printing: the lines describe changes that were really made in
        // the transaction and are now undone.
        transaction.Rollback();
        for (const std::string& line : changes.lines)
            std::printf("%s\n", line.c_str());
        return kExitSuccess;
    }
    status = transaction.Commit();
    if (status != ERROR_SUCCESS) {
        Console::Error(source, "the import could not be committed: " +
                                   RegistryErrorText(status, HKEY_CURRENT_USER) +
                                   "; the machine hive is as it was unless the user hive's commit "
                                   "was the one that failed");
        return kExitFailure;
    }
    return kExitSuccess;
}
