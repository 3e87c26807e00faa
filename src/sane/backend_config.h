// imagenh.conf: which backends are wrapped, and what is known of each wrapped device.
//   backend NAME                     wrap every device of backend NAME
//   device DEVICE key KEY            the device's registry key (below ...\Devices\)
//   device DEVICE name TEXT          the device's name for profile selection
//   device DEVICE resolutions LIST   the resolutions it scans at, comma-separated dpi
// '#' starts a comment; a line that is none of these is reported and skipped.
#ifndef IMAGENH_SANE_BACKEND_CONFIG_H
#define IMAGENH_SANE_BACKEND_CONFIG_H

#include <string>
#include <vector>

struct DeviceConfig {
    std::string device;              // the wrapped device, "test:0"
    std::string key;                 // empty: made from the vendor and model
    std::string name;                // empty: the vendor and model
    std::vector<double> resolutions; // empty: the device's own list
};

struct BackendConfig {
    std::vector<std::string> backends;
    std::vector<DeviceConfig> devices;

    // What the configuration says of a wrapped device; an empty record when nothing.
    DeviceConfig For(const std::string& device) const;
};

// Parses the text of a configuration; `source` names it in debug messages.
BackendConfig ParseConfig(const std::string& text, const std::string& source);

// The configuration folders SANE looks in: SANE_CONFIG_DIR's entries (with the default
// folders after them when it ends in ':'), or the current folder and the system's.
std::vector<std::string> ConfigFolders();

// Reads imagenh.conf from the first configuration folder that has one; none is an empty
// configuration.
BackendConfig LoadConfig();

#endif
