// imagenh profiles: the colour directory and the device associations.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "commands/commands.h"
#include "driver/color_system.h"
#include "io/file_io.h"

namespace {

namespace fs = std::filesystem;

const char kCommand[] = "profiles";

// A bare name is a file of the colour directory unless a file of that name is here.
std::string ProfilePath(const std::string& name) {
    if (name.find('/') != std::string::npos || fs::exists(name))
        return name;
    return ColorDirectory() + "/" + name;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

int List() {
    std::string directory = ColorDirectory();
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    if (error) {
        Console::Error(directory, "cannot read the colour directory: " + error.message());
        return kExitFailure;
    }
    std::sort(names.begin(), names.end());
    std::printf("%-36s %-5s %-10s %s\n", "FILE", "CLASS", "MODEL", "DESCRIPTION");
    for (const std::string& name : names) {
        PROFILEHEADER header;
        std::string why;
        if (!ReadProfileHeader(directory + "/" + name, header, why))
            continue;
        std::printf("%-36s %-5s %-10s %s\n", name.c_str(), SignatureText(header.phClass).c_str(),
                    SignatureText(header.phModel).c_str(),
                    ProfileDescription(directory + "/" + name).c_str());
    }
    std::printf("(colour directory: %s)\n", directory.c_str());
    return kExitSuccess;
}

std::string Fixed(LONG value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value / 65536.0);
    return text;
}

int Show(const std::string& name) {
    std::string path = ProfilePath(name);
    PROFILEHEADER header;
    std::string why;
    if (!ReadProfileHeader(path, header, why)) {
        Console::Error(name, why);
        return kExitFailure;
    }
    const DWORD* date = header.phDateTime;
    char when[64];
    std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", date[0] >> 16,
                  date[0] & 0xffff, date[1] >> 16, date[1] & 0xffff, date[2] >> 16,
                  date[2] & 0xffff);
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
    for (const auto& row : rows)
        std::printf("%-17s %s\n", (std::string(row.label) + ":").c_str(), row.value.c_str());
    return kExitSuccess;
}

int Install(const std::string& file) {
    PROFILEHEADER header;
    std::string why;
    std::vector<uint8_t> data;
    std::string target = ColorDirectory() + "/" + BaseName(file);
    if (!ReadProfileHeader(file, header, why) || !ReadWholeFile(file, data, why)) {
        Console::Error(file, why);
        return kExitFailure;
    }
    if (!WriteWholeFile(target, data, why)) {
        Console::Error(target, why);
        return kExitFailure;
    }
    Console::Note("", "installed " + BaseName(file) + " in " + ColorDirectory());
    return kExitSuccess;
}

int Associate(const std::string& device, const std::string& profile, bool associate) {
    if (profile.find('/') != std::string::npos) {
        Console::Error(profile, "name a profile of the colour directory (install it first)");
        return kExitFailure;
    }
    PROFILEHEADER header;
    std::string why;
    if (associate && !ReadProfileHeader(ColorDirectory() + "/" + profile, header, why)) {
        Console::Error(profile, why + " in the colour directory " + ColorDirectory());
        return kExitFailure;
    }
    SetLastError(ERROR_SUCCESS);
    BOOL done = associate
                    ? AssociateColorProfileWithDeviceA(nullptr, profile.c_str(), device.c_str())
                    : DisassociateColorProfileFromDeviceA(nullptr, profile.c_str(), device.c_str());
    if (!done) {
        Console::Error(profile, std::string("cannot ") +
                                    (associate ? "associate with" : "dissociate from") +
                                    " device '" + device + "': " + LastErrorText());
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace

int RunProfiles(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    std::string why;
    if (!ParseArguments(arguments, {{"help", 'h', false}, {"quiet", 'q', false}}, parsed, why))
        return UsageError(kCommand, why);
    if (parsed.Has("help"))
        return PrintHelp(kCommand);
    Console::Configure(parsed.Has("quiet"));
    const std::vector<std::string>& operands = parsed.operands;
    std::string action = operands.empty() ? "" : operands[0];
    const struct {
        const char* name;
        size_t count;
    } actions[] = {{"list", 1}, {"show", 2}, {"install", 2}, {"associate", 3}, {"dissociate", 3}};
    for (const auto& known : actions) {
        if (action != known.name)
            continue;
        if (operands.size() != known.count)
            return UsageError(kCommand, action + " takes " + std::to_string(known.count - 1) +
                                            (known.count == 2 ? " argument" : " arguments"));
        if (action == "list")
            return List();
        if (action == "show")
            return Show(operands[1]);
        if (action == "install")
            return Install(operands[1]);
        return Associate(operands[1], operands[2], action == "associate");
    }
    return UsageError(kCommand, action.empty()
                                    ? "needs list, show, install, associate or dissociate"
                                    : "unknown action '" + action + "'");
}
