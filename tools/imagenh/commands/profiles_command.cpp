// imagenh profiles: the colour directory and the device associations.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "commands/actions.h"
#include "commands/commands.h"
#include "driver/color_system.h"
#include "driver/profile_size.h"
#include "io/file_io.h"
#include "regfile/windows_1252.h"

namespace {

namespace fs = std::filesystem;

const char kCommand[] = "profiles";
// A replaced profile is a usage matter, as a replaced input is for the image commands.
const int kExitNotReplaced = kExitUsage;
// Every user of the colour directory reads its profiles, whatever the installer's umask.
const mode_t kSharedProfileMode = 0644;

// Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is returned.
// "a/b.icm" gives "b.icm", and a path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Characters of UTF-8 text, for columns: each is one column wide.
size_t Columns(const std::string& utf8) {
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // such as C3 A9 adds one column.
    for (char c : utf8)
        count += (uint8_t(c) & 0xc0) != 0x80;
    return count;
}

// Rows whose every column but the last is as wide as its widest cell, and at least as
// wide as `widths` says, one space apart.
void PrintTable(const std::vector<std::vector<std::string>>& rows, std::vector<size_t> widths) {
    // The last cell of each row is left out of the widths, even in a row shorter than the others.
    // ListDevice relies on this: a long reason in the third cell of a three-cell row does not
    // widen the CLASS column.
    for (const auto& row : rows)
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            widths.resize(std::max(widths.size(), i + 1));
            widths[i] = std::max(widths[i], Columns(row[i]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // The first pass made widths[i] at least as wide as this cell, so the subtraction
            // cannot wrap below zero. A four-column cell in a column of width 5 gets 5 - 4 + 1 = 2
            // spaces.
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - Columns(row[i]) + 1, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

// The colour directory, or a message and false.
bool Directory(std::string& directory) {
    std::string why;
    if (ColorDirectory(directory, why))
        return true;
    Console::Error("", why);
    return false;
}

// Lists the regular files whose profile header can be read. Other files are left out without a
// message and do not change the exit status.
int ListDirectory() {
    std::string directory;
    if (!Directory(directory))
        return kExitFailure;
    std::error_code error;
    std::vector<std::string> names;
    // With an error code the iterator does not throw when the directory cannot be opened: it
    // equals the end iterator, the loop body never runs, and the failure is seen in the test after
    // it.
    for (const auto& entry : fs::directory_iterator(directory, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    if (error) {
        Console::Error(directory, "cannot read the colour directory: " + error.message());
        return kExitFailure;
    }
    // Directory iteration has no defined order, so sorting is what keeps the listing the same from
    // run to run.
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::string>> rows = {{"FILE", "CLASS", "MODEL", "DESCRIPTION"}};
    for (const std::string& name : names) {
        PROFILEHEADER header;
        std::string why;
        if (!ReadProfileHeader(directory + "/" + name, header, why))
            continue;
        rows.push_back({name, SignatureText(header.phClass), SignatureText(header.phModel),
                        ProfileDescription(directory + "/" + name)});
    }
    PrintTable(rows, {36, 5, 10});
    std::printf("(colour directory: %s)\n", directory.c_str());
    return kExitSuccess;
}

// The device's associations in order: the first is the destination the library takes.
int ListDevice(const std::string& device) {
    // `device` arrives in Windows-1252, the form used for looking up the associations, and is
    // converted to UTF-8 only for printing.
    std::string directory, why;
    std::vector<Association> associations;
    if (!Directory(directory))
        return kExitFailure;
    if (!DeviceAssociations(device, associations, why)) {
        Console::Error("", why);
        return kExitFailure;
    }
    // A device without associations is a normal state, so this reports the fallback profile and
    // succeeds.
    if (associations.empty()) {
        std::printf("no profile is associated with device '%s': matching uses %s\n",
                    Windows1252ToUtf8(device).c_str(), kDefaultProfileName);
        return kExitSuccess;
    }
    std::vector<std::vector<std::string>> rows = {{"#", "FILE", "CLASS", "SPACE", "MODEL"}};
    bool anyPresent = false, anyMissing = false;
    for (size_t i = 0; i < associations.size(); ++i) {
        const std::string& name = associations[i].name;
        PROFILEHEADER header;
        // An entry that is not there keeps its number, so the # column still shows its place in
        // the association order. The reason in brackets stands where CLASS would, and the row ends
        // there.
        if (!associations[i].present) {
            rows.push_back({std::to_string(i + 1), name, "(" + associations[i].why + ")"});
            anyMissing = true;
        } else if (!ReadProfileHeader(directory + "/" + name, header, why)) {
            rows.push_back({std::to_string(i + 1), name, "(" + why + ")"});
        } else {
            rows.push_back({std::to_string(i + 1), name, SignatureText(header.phClass),
                            SignatureText(header.phDataColorSpace), SignatureText(header.phModel)});
        }
        anyPresent |= associations[i].present;
    }
    PrintTable(rows, {3, 36, 5, 6});
    const std::string shown = Windows1252ToUtf8(device);
    // The closing line names the profile in effect. If entry 1 is missing and entry 2 is there,
    // `anyPresent` and `anyMissing` are both true and the second message is printed; the last one
    // is for a list with nothing missing.
    if (!anyPresent)
        std::printf("(none of them is there: matching uses %s for device '%s')\n",
                    kDefaultProfileName, shown.c_str());
    else if (anyMissing)
        std::printf("(matching uses the first that is there as the destination of device '%s')\n",
                    shown.c_str());
    else
        std::printf("(matching uses the first as the destination of device '%s')\n", shown.c_str());
    return kExitSuccess;
}

// Formats a signed 16.16 fixed-point number with four decimals: 65536 gives "1.0000" and 63190
// gives "0.9642". Dividing by a double keeps the fraction that an integer division would drop.
std::string Fixed(LONG value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value / 65536.0);
    return text;
}

int Show(const std::string& name) {
    // A bare name is a file of the colour directory unless a file of that name is here.
    std::string path = name;
    // A name with a slash is always taken as a path, so "./x.icm" never falls back on the colour
    // directory.
    if (name.find('/') == std::string::npos && !fs::exists(name)) {
        std::string directory;
        if (!Directory(directory))
            return kExitFailure;
        path = directory + "/" + name;
    }
    PROFILEHEADER header;
    std::string why;
    if (!ReadProfileHeader(path, header, why)) {
        Console::Error(name, why);
        return kExitFailure;
    }
    // Each of the three words packs two 16-bit numbers, the earlier one in the high half: year and
    // month, day and hour, minute and second. A first word of 0x07E80003 prints as 2024-03. The
    // fields are printed as stored, without a check that they form a real date.
    const DWORD* date = header.phDateTime;
    char when[64];
    std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", date[0] >> 16,
                  date[0] & 0xffff, date[1] >> 16, date[1] & 0xffff, date[2] >> 16,
                  date[2] & 0xffff);
    // The major version is the top byte and the next two numbers are four bits each, so 0x04200000
    // prints as 4.2.0. The longest result, 255.15.15, fits the buffer.
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u.%u", header.phVersion >> 24,
                  (header.phVersion >> 20) & 0xf, (header.phVersion >> 16) & 0xf);
    const struct {
        const char* label;
        std::string value;
    } rows[] = {
        {"File", path},
        {"Description", ProfileDescription(path)},
        {"Size", std::to_string(header.phSize) + " bytes"},
        {"Version", version},
        {"Class", SignatureText(header.phClass)},
        {"Colour space", SignatureText(header.phDataColorSpace)},
        {"Connection space", SignatureText(header.phConnectionSpace)},
        {"Created", when},
        {"CMM", SignatureText(header.phCMMType)},
        {"Platform", SignatureText(header.phPlatform)},
        {"Manufacturer", SignatureText(header.phManufacturer)},
        {"Model", SignatureText(header.phModel)},
        {"Creator", SignatureText(header.phCreator)},
        {"Rendering intent", std::to_string(header.phRenderingIntent)},
        {"Illuminant", Fixed(header.phIlluminant.ciexyzX) + " " +
                           Fixed(header.phIlluminant.ciexyzY) + " " +
                           Fixed(header.phIlluminant.ciexyzZ)},
    };
    // The colon is joined to the label before padding so that it stays next to the word. The
    // longest labels, such as "Connection space:", are exactly 17 characters.
    for (const auto& row : rows)
        std::printf("%-17s %s\n", (std::string(row.label) + ":").c_str(), row.value.c_str());
    return kExitSuccess;
}

// The colour system's default stays as it is: matching falls back on it.
int Install(const std::string& file, bool force) {
    // Nothing is written until the header has been read, the size limit met, the name compared
    // with the default's and an existing target ruled out or forced. The whole source is in memory
    // by then, so with --force it may even be the target itself.
    std::string directory;
    if (!Directory(directory))
        return kExitFailure;
    PROFILEHEADER header;
    std::string why;
    std::vector<uint8_t> data;
    std::string name = BaseName(file);
    // Only the last part of the source path is used, so the copy lies directly in the colour
    // directory under its own name.
    std::string target = directory + "/" + name;
    // Bounded as matching bounds it, so that a profile matching would refuse is never
    // installed.
    if (!ReadProfileHeader(file, header, why) ||
        !ReadWholeFile(file, data, why, kMaxProfileBytes)) {
        Console::Error(file, why);
        return kExitFailure;
    }
    // This test does not look at `force`, so --force cannot lift it.
    if (name == kDefaultProfileName) {
        Console::Error(file, std::string("the colour system's default profile ") +
                                 kDefaultProfileName +
                                 " is never replaced; install it under "
                                 "another name");
        return kExitFailure;
    }
    std::error_code error;
    // symlink_status looks at the link itself and does not follow it, so a link whose target is
    // gone still counts as installed and needs --force.
    if (fs::exists(fs::symlink_status(target, error)) && !force) {
        Console::Error(file, "already installed in " + directory + " (give --force to replace it)");
        return kExitNotReplaced;
    }
    if (!WriteWholeFile(target, data, why, kSharedProfileMode)) {
        Console::Error(target, why);
        return kExitFailure;
    }
    Console::Note("", "installed " + name + " in " + directory);
    return kExitSuccess;
}

// Serves both directions. Only associating checks the profile file, so an association can still be
// removed after its profile has been deleted or become unreadable.
int Associate(const std::string& device, const std::string& profile, bool associate) {
    const std::string shownDevice = Windows1252ToUtf8(device);
    // The name is joined to the colour directory below, so a path would point somewhere else.
    if (profile.find('/') != std::string::npos) {
        Console::Error(profile, "name a profile of the colour directory (install it first)");
        return kExitFailure;
    }
    std::string directory;
    if (!Directory(directory))
        return kExitFailure;
    if (associate) {
        PROFILEHEADER header;
        std::string why;
        std::string path = directory + "/" + profile;
        if (!ReadProfileHeader(path, header, why)) {
            Console::Error(profile, why + " in the colour directory " + directory);
            return kExitFailure;
        }
        // A readable header is not enough: the profile must also be able to serve as an RGB
        // destination, or it is refused before the association is made.
        if (!ServesAsRgbDestination(path, header, why)) {
            Console::Error(profile,
                           "cannot be the destination of device '" + shownDevice + "': " + why);
            return kExitFailure;
        }
    }
    // Clears the thread's last error, so that a code left by an earlier call is not taken for the
    // reason of a failure here.
    SetLastError(ERROR_SUCCESS);
    BOOL done = associate
                    ? AssociateColorProfileWithDeviceA(nullptr, profile.c_str(), device.c_str())
                    : DisassociateColorProfileFromDeviceA(nullptr, profile.c_str(), device.c_str());
    if (!done) {
        // Read at once, before building the message makes other calls that could change the last
        // error.
        DWORD error = GetLastError();
        Console::Error(profile, error == ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE
                                    ? "is not associated with device '" + shownDevice + "'"
                                    : std::string("cannot ") +
                                          (associate ? "associate with" : "dissociate from") +
                                          " device '" + shownDevice + "': " + ErrorText(error));
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace

int RunProfiles(const std::vector<std::string>& arguments) {
    // Device names are registry text, as the associations keep them.
    auto withDevice = [](const std::string& name,
                         const std::function<int(const std::string&)>& run) {
        // The action runs only if the name can be written in Windows-1252; otherwise the command
        // ends with a usage error and touches nothing.
        std::string device, why;
        if (!CommandLineToWindows1252(name, device, why))
            return UsageError(kCommand, why);
        return run(device);
    };
    // Builds the handler for associate or dissociate. `add` is captured by value because the
    // parameter is gone once this lambda returns, while `withDevice` can be held by reference
    // since it lives until RunActions is done.
    auto associate = [&](bool add) {
        return
            [&withDevice, add](const ParsedArguments&, const std::vector<std::string>& operands) {
                return withDevice(operands[0], [&](const std::string& device) {
                    return Associate(device, operands[1], add);
                });
            };
    };
    // The two numbers after an action's name bound its operand count, which is why the handlers
    // index `operands` without checking its size. The table before the actions ties --device to
    // list and --force to install.
    return RunActions(
        kCommand, arguments, {{"device", 0, true}, {"force", 0, false}},
        {{"device", {"list"}}, {"force", {"install"}}},
        {{"list", 0, 0, "[--device NAME]",
          [&](const ParsedArguments& parsed, const std::vector<std::string>&) {
              if (!parsed.Has("device"))
                  return ListDirectory();
              return withDevice(parsed.Value("device"), ListDevice);
          }},
         {"show", 1, 1, "FILE",
          [](const ParsedArguments&, const std::vector<std::string>& operands) {
              return Show(operands[0]);
          }},
         {"install", 1, 1, "FILE [--force]",
          [](const ParsedArguments& parsed, const std::vector<std::string>& operands) {
              return Install(operands[0], parsed.Has("force"));
          }},
         {"associate", 2, 2, "DEVICE_NAME PROFILE", associate(true)},
         {"dissociate", 2, 2, "DEVICE_NAME PROFILE", associate(false)}});
}
