/*
 * Finds imagenh.conf and turns its text into a BackendConfig. LoadConfig walks the folders of
 * ConfigFolders and gives the first file that opens to ParseConfig, which splits each line into
 * words and hands device lines to ParseDeviceLine. Lines about the same device may be spread over
 * the text: Entry gathers them in one record, where a later line replaces an earlier one's value.
 * Problems stay inside: a bad line is logged and skipped, and a missing file gives an empty
 * configuration.
 */
#include "backend_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "debug_log.h"

namespace {

// Newlines are already gone when this is used; '\r' is included so that files with CRLF line ends
// parse alike.
const char kSpace[] = " \t\r";

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The first word of `text`, and in `rest` what follows it, trimmed.
std::string FirstWord(const std::string& text, std::string& rest) {
    // The text must come trimmed, or a leading space would give an empty word. Without any space,
    // end is npos and substr returns the whole text.
    size_t end = text.find_first_of(kSpace);
    rest = end == std::string::npos ? "" : Trimmed(text.substr(end));
    return text.substr(0, end);
}

bool ParseResolutions(const std::string& list, std::vector<double>& resolutions) {
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        item = Trimmed(item);
        char* end = nullptr;
        errno = 0;
        double dpi = std::strtod(item.c_str(), &end);
        // The number must fill the whole item, so "300dpi" and the empty item in "150,,300" are
        // refused. isfinite is needed for "nan", which passes both range comparisons.
        if (item.empty() || *end != '\0' || errno != 0 || !std::isfinite(dpi) || dpi < 1 ||
            dpi > 65535)
            return false;
        resolutions.push_back(dpi);
    }
    return !resolutions.empty();
}

// The reference holds only until another device is added, since push_back may move the records.
DeviceConfig& Entry(BackendConfig& config, const std::string& device) {
    for (DeviceConfig& entry : config.devices)
        if (entry.device == device)
            return entry;
    config.devices.push_back(DeviceConfig{device, "", "", {}});
    return config.devices.back();
}

bool ParseDeviceLine(const std::string& arguments, BackendConfig& config) {
    std::string afterDevice, value;
    std::string device = FirstWord(arguments, afterDevice);
    std::string what = FirstWord(afterDevice, value);
    // An empty value also covers a line that ends after the device or after the setting's name.
    if (device.empty() || value.empty())
        return false;
    if (what == "key" || what == "name") {
        DeviceConfig& entry = Entry(config, device);
        (what == "key" ? entry.key : entry.name) = value;
        return true;
    }
    // Parsed into a local list first, so a bad item neither adds a record nor changes one.
    std::vector<double> resolutions;
    if (what != "resolutions" || !ParseResolutions(value, resolutions))
        return false;
    Entry(config, device).resolutions = resolutions;
    return true;
}

} // namespace

DeviceConfig BackendConfig::For(const std::string& device) const {
    for (const DeviceConfig& entry : devices)
        if (entry.device == device)
            return entry;
    return DeviceConfig{device, "", "", {}};
}

BackendConfig ParseConfig(const std::string& text, const std::string& source) {
    BackendConfig config;
    std::stringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The cut comes at the first '#' anywhere in the line, so keys and names cannot contain
        // one.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        std::string arguments;
        std::string directive = FirstWord(line, arguments);
        bool understood = false;
        if (directive == "backend" && !arguments.empty() &&
            arguments.find_first_of(kSpace) == std::string::npos) {
            config.backends.push_back(arguments);
            understood = true;
        } else if (directive == "device") {
            understood = ParseDeviceLine(arguments, config);
        }
        if (!understood)
            DebugLog(kDebugWarning, "%s:%d: skipped, not understood: %s", source.c_str(), number,
                     line.c_str());
    }
    return config;
}

std::vector<std::string> ConfigFolders() {
    const std::vector<std::string> defaults = {".", IMAGENH_SANE_CONFIG_DIR};
    const char* variable = std::getenv("SANE_CONFIG_DIR");
    if (!variable || !*variable)
        return defaults;
    std::vector<std::string> folders;
    std::string list = variable;
    std::stringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry, ':'))
        if (!entry.empty())
            folders.push_back(entry);
    // The list is not empty here, so back() is valid. "/a:" gives /a and then the two defaults.
    if (list.back() == ':')
        folders.insert(folders.end(), defaults.begin(), defaults.end());
    return folders;
}

BackendConfig LoadConfig() {
    for (const std::string& folder : ConfigFolders()) {
        const std::string path = folder + "/imagenh.conf";
        std::ifstream file(path);
        // The first file that opens ends the search, even an empty one; files are not merged.
        if (!file)
            continue;
        std::stringstream text;
        text << file.rdbuf();
        DebugLog(kDebugTrace, "configuration from %s", path.c_str());
        return ParseConfig(text.str(), path);
    }
    DebugLog(kDebugWarning, "no imagenh.conf in the configuration folders; no device");
    return BackendConfig();
}
