// imagenh settings: a device's settings in the registry, and .reg files in and out.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "commands/commands.h"
#include "driver/registry.h"
#include "io/file_io.h"
#include "regfile/reg_file.h"
#include "regfile/windows_1252.h"

namespace {

const char kCommand[] = "settings";

struct DeviceKey {
    HKEY root;
    std::string path;
    std::string FullName() const { return Windows1252ToUtf8(RootName(root) + "\\" + path); }
};

std::string HexBytes(const std::vector<uint8_t>& data, const char* separator) {
    std::string text;
    char item[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", data[i]);
        text += (i ? separator : "") + std::string(item);
    }
    return text;
}

std::string ValueText(const RegistryValue& value) {
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = value.data[0] | (uint32_t(value.data[1]) << 8) |
                          (uint32_t(value.data[2]) << 16) | (uint32_t(value.data[3]) << 24);
        return std::to_string(number);
    }
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        std::string text(value.data.begin(), value.data.end());
        return Windows1252ToUtf8(text.substr(0, text.find('\0')));
    }
    return HexBytes(value.data, " ");
}

bool ParseHexBytes(std::string text, std::vector<uint8_t>& data) {
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(uint8_t(c)))
            digits += c;
        else if (c != ',' && c != ' ' && c != ':')
            return false;
    }
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        data.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// The value of "settings set": a type name and its text.
bool ParseValue(const std::string& type, const std::string& text, RegistryValue& value,
                std::string& why) {
    value.data.clear();
    if (type == "sz") {
        std::string registryText;
        if (!CommandLineToWindows1252(text, registryText, why))
            return false;
        value.type = REG_SZ;
        value.data.assign(registryText.begin(), registryText.end());
        value.data.push_back(0);
        return true;
    }
    if (type == "dword") {
        char* end = nullptr;
        errno = 0;
        long long number = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || errno || number < -2147483648LL ||
            number > 0xffffffffLL) {
            why = "a dword is a number from -2147483648 to 4294967295 (decimal, or hex with 0x), "
                  "not '" +
                  text + "'";
            return false;
        }
        uint32_t bits = uint32_t(number);
        value.type = REG_DWORD;
        value.data = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
        return true;
    }
    if (type == "binary" || type == "none") {
        value.type = type == "binary" ? REG_BINARY : REG_NONE;
        if (!ParseHexBytes(text, value.data)) {
            why = "a " + type + " value is hex bytes (for example 51354e56 or 51,35,4e,56), not '" +
                  text + "'";
            return false;
        }
        return true;
    }
    why = "unknown type '" + type + "' (sz, dword, binary or none)";
    return false;
}

int RegistryFailure(const std::string& subject, HKEY root, LSTATUS status) {
    Console::Error(subject, RegistryErrorText(status, root));
    return kExitFailure;
}

// The default value as the system's registry editor shows it; a value that is really
// named so is quoted, to tell the two apart.
std::string ShownName(const std::string& name) {
    if (name.empty())
        return "(Default)";
    std::string shown = Windows1252ToUtf8(name);
    return shown == "(Default)" ? "\"(Default)\"" : shown;
}

// Text padded to a width in characters, not bytes.
std::string Padded(const std::string& utf8, size_t width) {
    size_t characters = 0;
    for (char c : utf8)
        characters += (uint8_t(c) & 0xc0) != 0x80;
    return utf8 + std::string(characters < width ? width - characters : 0, ' ');
}

int List(const DeviceKey& device) {
    RegistryKey key;
    std::vector<RegistryValue> values;
    LSTATUS status = key.Open(device.root, device.path, KEY_READ);
    if (status == ERROR_SUCCESS)
        status = key.Values(values);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    for (const RegistryValue& value : values)
        std::printf("%s %-9s %s\n", Padded(ShownName(value.name), 24).c_str(),
                    TypeName(value.type).c_str(), ValueText(value).c_str());
    return kExitSuccess;
}

// A value that is missing from a key that is there.
int ValueFailure(const DeviceKey& device, const std::string& name, LSTATUS status) {
    if (status != ERROR_FILE_NOT_FOUND)
        return RegistryFailure(device.FullName(), device.root, status);
    Console::Error(device.FullName(), name.empty() ? "no default value"
                                                   : "no value '" + Windows1252ToUtf8(name) + "'");
    return kExitFailure;
}

int Get(const DeviceKey& device, const std::string& name) {
    RegistryKey key;
    RegistryValue value;
    LSTATUS status = key.Open(device.root, device.path, KEY_READ);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    if ((status = key.Get(name, value)) != ERROR_SUCCESS)
        return ValueFailure(device, name, status);
    std::printf("%s\n", ValueText(value).c_str());
    return kExitSuccess;
}

int Set(const DeviceKey& device, const std::string& name, const std::string& type,
        const std::string& text) {
    RegistryValue value;
    std::string why;
    value.name = name;
    if (!ParseValue(type, text, value, why))
        return UsageError(kCommand, why);
    RegistryKey key;
    LSTATUS status = key.Create(device.root, device.path);
    if (status == ERROR_SUCCESS)
        status = key.Set(value);
    if (status == ERROR_SUCCESS)
        status = key.Close();
    return status == ERROR_SUCCESS ? kExitSuccess
                                   : RegistryFailure(device.FullName(), device.root, status);
}

// A missing key fails as a missing value does.
int Delete(const DeviceKey& device, const std::string* name) {
    RegistryKey key;
    LSTATUS status = key.Open(device.root, device.path, name ? KEY_READ | KEY_SET_VALUE : KEY_READ);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    if (!name) {
        key.Close();
        status = DeleteKeyTree(device.root, device.path);
    } else if ((status = key.Delete(*name)) != ERROR_SUCCESS) {
        return ValueFailure(device, *name, status);
    } else {
        status = key.Close();
    }
    return status == ERROR_SUCCESS ? kExitSuccess
                                   : RegistryFailure(device.FullName(), device.root, status);
}

// Every key of the tree, parents first, as .reg edits.
LSTATUS CollectTree(HKEY root, const std::string& path, RegFile& file) {
    RegistryKey key;
    RegKeyEdit edit;
    std::vector<RegistryValue> values;
    std::vector<std::string> subkeys;
    LSTATUS status = key.Open(root, path, KEY_READ);
    if (status == ERROR_SUCCESS)
        status = key.Values(values);
    if (status == ERROR_SUCCESS)
        status = key.Subkeys(subkeys);
    if (status != ERROR_SUCCESS)
        return status;
    edit.path = RootName(root) + "\\" + path;
    for (const RegistryValue& value : values)
        edit.values.push_back({value.name, false, value.type, value.data});
    file.keys.push_back(edit);
    for (const std::string& subkey : subkeys)
        if ((status = CollectTree(root, path + "\\" + subkey, file)) != ERROR_SUCCESS)
            return status;
    return ERROR_SUCCESS;
}

int Export(const DeviceKey& device, const std::string& target) {
    RegFile file;
    LSTATUS status = CollectTree(device.root, device.path, file);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    std::string text = WriteRegFile(file), why;
    // On a terminal the file is there to be read, so it comes in the terminal's UTF-8.
    if (target == "-" && ::isatty(STDOUT_FILENO))
        text = Windows1252ToUtf8(text);
    if (!WriteWholeFile(target, text, why)) {
        Console::Error(target, why);
        return kExitFailure;
    }
    return kExitSuccess;
}

// A key path of a .reg file split into its root and the rest.
bool SplitKeyPath(const std::string& path, HKEY& root, std::string& below) {
    size_t slash = path.find('\\');
    below = slash == std::string::npos ? "" : path.substr(slash + 1);
    return RootFromName(path.substr(0, slash), root) && !below.empty();
}

// The whole file is read and checked before the first change, so a file with a fault
// changes nothing.
int Import(const std::string& source) {
    std::vector<uint8_t> bytes;
    std::string why;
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
    struct Target {
        HKEY root;
        std::string path;
    };
    std::vector<Target> targets;
    for (const RegKeyEdit& key : file.keys) {
        Target target;
        if (!SplitKeyPath(key.path, target.root, target.path)) {
            Console::Error(source + ":" + std::to_string(key.line),
                           "'" + Windows1252ToUtf8(key.path) +
                               "' is not below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; "
                               "nothing was imported");
            return kExitFailure;
        }
        targets.push_back(target);
    }
    for (size_t i = 0; i < file.keys.size(); ++i) {
        const RegKeyEdit& edit = file.keys[i];
        std::string subject =
            source + ":" + std::to_string(edit.line) + ": " + Windows1252ToUtf8(edit.path);
        if (edit.remove) {
            LSTATUS status = DeleteKeyTree(targets[i].root, targets[i].path);
            if (status != ERROR_SUCCESS)
                return RegistryFailure(subject, targets[i].root, status);
            continue;
        }
        RegistryKey key;
        LSTATUS status = key.Create(targets[i].root, targets[i].path);
        for (size_t v = 0; status == ERROR_SUCCESS && v < edit.values.size(); ++v) {
            const RegValueEdit& value = edit.values[v];
            status = value.remove ? key.Delete(value.name)
                                  : key.Set({value.name, value.type, value.data});
            if (value.remove && status == ERROR_FILE_NOT_FOUND)
                status = ERROR_SUCCESS;
        }
        if (status == ERROR_SUCCESS)
            status = key.Close();
        if (status != ERROR_SUCCESS)
            return RegistryFailure(subject, targets[i].root, status);
    }
    return kExitSuccess;
}

} // namespace

int RunSettings(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    std::string why;
    if (!ParseArguments(arguments,
                        {{"help", 'h', false}, {"user", 0, false}, {"quiet", 'q', false}}, parsed,
                        why))
        return UsageError(kCommand, why);
    if (parsed.Has("help"))
        return PrintHelp(kCommand);
    Console::Configure(parsed.Has("quiet"));
    const std::vector<std::string>& operands = parsed.operands;
    std::string action = operands.empty() ? "" : operands[0];
    const struct {
        const char* name;
        size_t least, most;
        const char* form;
    } actions[] = {{"list", 2, 2, "list KEY"},
                   {"get", 3, 3, "get KEY NAME"},
                   {"set", 4, 5, "set KEY NAME TYPE VALUE"},
                   {"delete", 2, 3, "delete KEY [NAME]"},
                   {"import", 2, 2, "import FILE.reg"},
                   {"export", 2, 3, "export KEY [FILE.reg]"}};
    for (const auto& known : actions) {
        if (action != known.name)
            continue;
        bool noneWithoutData = action == "set" && operands.size() == 4 && operands[3] == "none";
        if (operands.size() < known.least || operands.size() > known.most ||
            (action == "set" && operands.size() == 4 && !noneWithoutData))
            return UsageError(kCommand, std::string("usage: imagenh settings ") + known.form);
        if (action == "import")
            return Import(operands[1]);
        const std::string& device = operands[1];
        if (device.empty() || device.find('\\') != std::string::npos)
            return UsageError(kCommand, "a device key is one name, without '\\': '" + device + "'");
        std::string keyName, name;
        bool named = operands.size() > 2 && action != "export";
        if (!CommandLineToWindows1252(device, keyName, why) || (named && !CommandLineToWindows1252(operands[2], name, why)))
            return UsageError(kCommand, why);
        DeviceKey key{parsed.Has("user") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                      DeviceKeyPath(keyName)};
        if (action == "list")
            return List(key);
        if (action == "get")
            return Get(key, name);
        if (action == "set")
            return Set(key, name, operands[3], noneWithoutData ? "" : operands[4]);
        if (action == "delete")
            return Delete(key, named ? &name : nullptr);
        return Export(key, operands.size() == 3 ? operands[2] : "-");
    }
    return UsageError(kCommand, action.empty() ? "needs list, get, set, delete, import or export"
                                               : "unknown action '" + action + "'");
}
