// imagenh settings: a device's settings in the registry, and .reg files in and out.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "commands/actions.h"
#include "commands/commands.h"
#include "commands/reg_import.h"
#include "driver/registry.h"
#include "io/file_io.h"
#include "regfile/reg_file.h"
#include "regfile/windows_1252.h"

namespace {

// Runs each settings action and turns its outcome into an exit status. RunSettings hands
// RunActions a table of actions. Those on one device go through OnDevice, which turns the first
// operand into a DeviceKey, and value names go through WithName, before List, Get, Set, Delete or
// Export touches the registry. Names and text are held as Windows-1252 from the moment an operand
// is accepted, and become UTF-8 only when shown. Failed registry calls end in RegistryFailure or
// ValueFailure, or in a message of the action's own.
const char kCommand[] = "settings";

// The path is Windows-1252 registry text below the root and does not hold the root's name.
struct DeviceKey {
    HKEY root;
    std::string path;
    // The parts are joined first and converted once, since the path is still Windows-1252; the
    // result is for messages, not for registry calls.
    std::string FullName() const { return Windows1252ToUtf8(RootName(root) + "\\" + path); }
};

// Bytes 51 and 35 with a space as separator give "51 35"; no bytes give an empty text.
std::string HexBytes(const std::vector<uint8_t>& data, const char* separator) {
    std::string text;
    // Room for two digits and the terminating zero, which is all that a byte prints.
    char item[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", data[i]);
        text += (i ? separator : "") + std::string(item);
    }
    return text;
}

// list shows text with its control characters escaped, one value a line; get prints the
// one value it was asked for as it is.
std::string ValueText(const RegistryValue& value, bool escaped) {
    // A dword whose data is not four bytes long falls through to the hex dump, so the indexing
    // below stays inside the data.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // The lowest byte comes first: 00 01 00 00 is 256. The number is unsigned, so a value set
        // as -1 is printed as 4294967295.
        uint32_t number = value.data[0] | (uint32_t(value.data[1]) << 8) |
                          (uint32_t(value.data[2]) << 16) | (uint32_t(value.data[3]) << 24);
        return std::to_string(number);
    }
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        std::string text(value.data.begin(), value.data.end());
        // The text ends at the first zero byte. Without one, find returns npos and substr keeps
        // everything, so unterminated data is shown whole.
        text = text.substr(0, text.find('\0'));
        return escaped ? PrintableUtf8(text) : Windows1252ToUtf8(text);
    }
    return HexBytes(value.data, " ");
}

// Bytes are appended, so the caller has to pass in empty data. Separators are dropped before the
// digits are paired: 5135, 51,35 and 51:35 all give the bytes 51 and 35.
bool ParseHexBytes(std::string text, std::vector<uint8_t>& data) {
    std::string digits;
    for (char c : text) {
        // The cast matters where char is signed: isxdigit is undefined for negative arguments
        // other than EOF.
        if (std::isxdigit(uint8_t(c)))
            digits += c;
        else if (c != ',' && c != ' ' && c != ':')
            return false;
    }
    // An odd digit would leave half a byte. No digits at all is even, and gives empty data.
    if (digits.size() % 2)
        return false;
    // Only hex digits got this far, two at a time, so stoul neither throws nor exceeds 255.
    for (size_t i = 0; i < digits.size(); i += 2)
        data.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// The value of "settings set": a type name and its text.
bool ParseValue(const std::string& type, const std::string& text, RegistryValue& value,
                std::string& why) {
    // ParseHexBytes appends, so old data has to go first. The name is left alone, and after a
    // failure the value is not fit for use, as its type may already be set.
    value.data.clear();
    if (type == "sz") {
        std::string registryText;
        if (!CommandLineToWindows1252(text, registryText, why))
            return false;
        value.type = REG_SZ;
        // The terminating zero is stored as part of the data: "ab" becomes 61 62 00.
        value.data.assign(registryText.begin(), registryText.end());
        value.data.push_back(0);
        return true;
    }
    if (type == "dword") {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an earlier error
        // would otherwise reject a good number.
        errno = 0;
        // Base 0 lets the prefix choose: 0x10 is 16, and a leading zero means octal, so 010 is 8.
        long long number = std::strtoll(text.c_str(), &end, 0);
        // Empty text needs its own test, because there the end pointer already stands on the
        // terminating zero. The range covers signed and unsigned 32-bit numbers alike.
        if (text.empty() || *end != '\0' || errno || number < -2147483648LL ||
            number > 0xffffffffLL) {
            why = "a dword is a number from -2147483648 to 4294967295 (decimal, or hex with 0x), "
                  "not '" +
                  text + "'";
            return false;
        }
        // Negative numbers wrap modulo 2^32: -1 becomes 0xffffffff.
        uint32_t bits = uint32_t(number);
        value.type = REG_DWORD;
        // Lowest byte first whatever the host's byte order, to match how ValueText reads it back.
        value.data = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
        return true;
    }
    // The two types differ only in their tag. Empty text passes as zero bytes, which is what lets
    // a none value go without VALUE.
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

// Reports and returns the exit status in one go, so a caller can return its result directly.
int RegistryFailure(const std::string& subject, HKEY root, LSTATUS status) {
    Console::Error(subject, RegistryErrorText(status, root));
    return kExitFailure;
}

// The default value as the system's registry editor shows it; a value that is really
// named so is quoted, to tell the two apart.
std::string ShownName(const std::string& name) {
    if (name.empty())
        return "(Default)";
    std::string shown = PrintableUtf8(name);
    return shown == "(Default)" ? "\"(Default)\"" : shown;
}

// Text padded to a width in characters, not bytes.
std::string Padded(const std::string& utf8, size_t width) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is the bytes c3 a9
    // but one character. Text already at or over the width comes back uncut.
    size_t characters = 0;
    for (char c : utf8)
        characters += (uint8_t(c) & 0xc0) != 0x80;
    return utf8 + std::string(characters < width ? width - characters : 0, ' ');
}

// All values are read before the first is printed, so a failed read prints no partial list.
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
                    TypeName(value.type).c_str(), ValueText(value, true).c_str());
    return kExitSuccess;
}

// A value that is missing from a key that is there.
int ValueFailure(const DeviceKey& device, const std::string& name, LSTATUS status) {
    // Only "not found" means the value is missing; another status, such as a refused access, is
    // reported as a registry error.
    if (status != ERROR_FILE_NOT_FOUND)
        return RegistryFailure(device.FullName(), device.root, status);
    Console::Error(device.FullName(), name.empty() ? "no default value"
                                                   : "no value '" + Windows1252ToUtf8(name) + "'");
    return kExitFailure;
}

int Get(const DeviceKey& device, const std::string& name) {
    RegistryKey key;
    RegistryValue value;
    // A failure here concerns the key itself; one from Get below concerns the value, hence the two
    // different reports.
    LSTATUS status = key.Open(device.root, device.path, KEY_READ);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    if ((status = key.Get(name, value)) != ERROR_SUCCESS)
        return ValueFailure(device, name, status);
    std::printf("%s\n", ValueText(value, false).c_str());
    return kExitSuccess;
}

int Set(const DeviceKey& device, const std::string& name, const std::string& type,
        const std::string& text) {
    RegistryValue value;
    std::string why;
    value.name = name;
    // The value is parsed before the key is created, so a rejected type or text leaves no new key
    // behind.
    if (!ParseValue(type, text, value, why))
        return UsageError(kCommand, why);
    RegistryKey key;
    LSTATUS status = key.Create(device.root, device.path);
    if (status == ERROR_SUCCESS)
        status = key.Set(value);
    // Success is reported only once Close has succeeded too; its status must not be dropped.
    if (status == ERROR_SUCCESS)
        status = key.Close();
    return status == ERROR_SUCCESS ? kExitSuccess
                                   : RegistryFailure(device.FullName(), device.root, status);
}

// A missing key fails as a missing value does.
int Delete(const DeviceKey& device, const std::string* name) {
    // A null name deletes the key with its whole tree, while a pointer to an empty name means the
    // default value. The two must not be confused.
    RegistryKey key;
    // Deleting a tree uses this handle only to find out whether the key can be opened, so it asks
    // for no write access.
    LSTATUS status = key.Open(device.root, device.path, name ? KEY_READ | KEY_SET_VALUE : KEY_READ);
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    if (!name) {
        // The handle is let go before its key is deleted. Nothing was written through it, so its
        // status is not needed.
        key.Close();
        status = DeleteKeyTree(device.root, device.path);
        if (status != ERROR_SUCCESS) {
            Console::Error(device.FullName(), TreeErrorText(status, device.root));
            return kExitFailure;
        }
    } else if ((status = key.Delete(*name)) != ERROR_SUCCESS) {
        return ValueFailure(device, *name, status);
    } else {
        // As in Set, the deletion counts as done only if Close succeeds.
        status = key.Close();
    }
    return status == ERROR_SUCCESS ? kExitSuccess
                                   : RegistryFailure(device.FullName(), device.root, status);
}

// Every key of the tree, parents first, as .reg edits.
int Export(const DeviceKey& device, const std::string& target) {
    std::vector<TreeKey> keys;
    std::vector<std::string> skipped;
    // The whole tree is held in memory before anything is written, so the failures below leave the
    // target untouched.
    LSTATUS status = ReadKeyTree(device.root, device.path, keys, skipped);
    if (status == ERROR_INVALID_PARAMETER) {
        Console::Error(device.FullName(), "the tree is deeper than the " +
                                              std::to_string(kDeepestKey) +
                                              " levels the registry allows; nothing was exported");
        return kExitFailure;
    }
    if (status != ERROR_SUCCESS)
        return RegistryFailure(device.FullName(), device.root, status);
    // A skipped subkey only warns; the export goes on and can still succeed.
    for (const std::string& parent : skipped)
        Console::Warning(PrintableUtf8(RootName(device.root) + "\\" + parent),
                         "a subkey named \"\" is left out: no name reaches it");
    RegFile file;
    for (const TreeKey& key : keys) {
        if (key.path.find_first_of("\r\n") != std::string::npos) {
            Console::Error(PrintableUtf8(RootName(device.root) + "\\" + key.path),
                           "a key name holds a line break, which a .reg file cannot carry; "
                           "nothing was exported");
            return kExitFailure;
        }
        RegKeyEdit edit;
        // The path stays in Windows-1252 here, unlike in the messages, because it becomes part of
        // the file's text.
        edit.path = RootName(device.root) + "\\" + key.path;
        for (const RegistryValue& value : key.values)
            edit.values.push_back({value.name, false, value.type, value.data});
        file.keys.push_back(std::move(edit));
    }
    std::string text = WriteRegFile(file), why;
    // On a terminal the file is there to be read, so it comes in the terminal's UTF-8.
    if (target == "-" && ::isatty(STDOUT_FILENO))
        text = Windows1252ToUtf8(text);
    // Reached only after every key has passed its check. A file or a pipe gets the text just as
    // WriteRegFile made it.
    if (!WriteWholeFile(target, text, why)) {
        Console::Error(target, why);
        return kExitFailure;
    }
    return kExitSuccess;
}

// A device key operand as registry text below the chosen root; false after a usage error.
bool DeviceOperand(const ParsedArguments& parsed, const std::string& operand, DeviceKey& key,
                   int& exitStatus) {
    std::string name, why;
    // A backslash separates registry keys, so allowing one would let the operand name a key deeper
    // in the tree.
    if (operand.empty() || operand.find('\\') != std::string::npos) {
        exitStatus =
            UsageError(kCommand, "a device key is one name, without '\\': '" + operand + "'");
        return false;
    }
    if (!CommandLineToWindows1252(operand, name, why)) {
        exitStatus = UsageError(kCommand, why);
        return false;
    }
    // The key is filled in only on success, just as exitStatus is set only on failure.
    key = {parsed.Has("user") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, DeviceKeyPath(name)};
    return true;
}

// An action on one device key, with its other operands as they came.
Action OnDevice(const char* name, size_t least, size_t most, const char* form,
                std::function<int(const DeviceKey&, const std::vector<std::string>&)> run) {
    // The counts include the device key, but run gets the operands after it: "get" takes two, so
    // its rest holds one. At least one operand is needed, since the first is read unchecked.
    return {name, least, most, form,
            [run](const ParsedArguments& parsed, const std::vector<std::string>& operands) {
                DeviceKey key;
                int status = kExitSuccess;
                if (!DeviceOperand(parsed, operands[0], key, status))
                    return status;
                return run(key, std::vector<std::string>(operands.begin() + 1, operands.end()));
            }};
}

// A value name operand as registry text.
int WithName(const std::string& operand, const std::function<int(const std::string&)>& run) {
    // The name is converted before run is called, so a name that cannot be converted never reaches
    // the registry.
    std::string name, why;
    if (!CommandLineToWindows1252(operand, name, why))
        return UsageError(kCommand, why);
    return run(name);
}

} // namespace

int RunSettings(const std::vector<std::string>& arguments) {
    // The second table ties force and dry-run to import.
    return RunActions(
        kCommand, arguments, {{"user", 0, false}, {"force", 0, false}, {"dry-run", 0, false}},
        {{"force", {"import"}}, {"dry-run", {"import"}}},
        {OnDevice("list", 1, 1, "KEY",
                  [](const DeviceKey& key, const std::vector<std::string>&) { return List(key); }),
         OnDevice("get", 2, 2, "KEY NAME",
                  [](const DeviceKey& key, const std::vector<std::string>& rest) {
                      // Capturing by reference works because WithName calls the function before it
                      // returns.
                      return WithName(rest[0],
                                      [&](const std::string& name) { return Get(key, name); });
                  }),
         OnDevice("set", 3, 4, "KEY NAME TYPE VALUE",
                  [](const DeviceKey& key, const std::vector<std::string>& rest) {
                      // Only a none value may go without data.
                      if (rest.size() == 2 && rest[1] != "none")
                          return UsageError(kCommand,
                                            "usage: imagenh settings set KEY NAME TYPE VALUE");
                      // With two operands left the type is none, and the empty text stands for no
                      // data.
                      return WithName(rest[0], [&](const std::string& name) {
                          return Set(key, name, rest[1], rest.size() == 3 ? rest[2] : "");
                      });
                  }),
         OnDevice("delete", 1, 2, "KEY [NAME]",
                  [](const DeviceKey& key, const std::vector<std::string>& rest) {
                      if (rest.empty())
                          return Delete(key, nullptr);
                      return WithName(rest[0],
                                      [&](const std::string& name) { return Delete(key, &name); });
                  }),
         {"import", 1, 1, "FILE.reg [--dry-run] [--force]",
          [](const ParsedArguments& parsed, const std::vector<std::string>& operands) {
              // The order follows the fields of ImportOptions, force and then dryRun; both are
              // bool, so a swap would compile unnoticed.
              return ImportRegFile(operands[0], {parsed.Has("force"), parsed.Has("dry-run")});
          }},
         OnDevice("export", 1, 2, "KEY [FILE.reg]",
                  [](const DeviceKey& key, const std::vector<std::string>& rest) {
                      // Without a file name the export goes to standard output, which Export knows
                      // as "-".
                      return Export(key, rest.empty() ? "-" : rest[0]);
                  })});
}
