// The wrapped backends named in imagenh.conf and their devices, under the names the
// frontend sees: "test:0" for device 0 of backend test (shown as imagenh:test:0 through
// SANE's dll backend), of the wrapped device's vendor and model, its type marked
// "(imagenh)".
#ifndef IMAGENH_SANE_DEVICE_CATALOG_H
#define IMAGENH_SANE_DEVICE_CATALOG_H

#include <sane/sane.h>

#include <memory>
#include <string>
#include <vector>

#include "backend_config.h"
#include "wrapped_backend.h"

struct WrappedDevice {
    WrappedBackend* backend = nullptr;
    std::string name;  // "test:0"
    std::string local; // the backend's own name for it, "0"
    std::string vendor, model;
    DeviceConfig config;

    // The registry key and device name, as configured or made from the vendor and model.
    std::string Key() const;
    std::string DeviceName() const;
};

class DeviceCatalog {
  public:
    // Reads the configuration and loads its backends; those that fail are left out.
    void Load(SANE_Auth_Callback authorize);
    void Unload();

    // The devices of every wrapped backend, for sane_get_devices; valid until the next call.
    const SANE_Device** List(SANE_Bool localOnly);
    // The device of that name; the first device for an empty name.
    bool Find(const std::string& name, WrappedDevice& device);

  private:
    struct Listed {
        WrappedDevice device;
        std::string type;
        SANE_Device entry;
    };
    std::vector<std::unique_ptr<Listed>> Collect(SANE_Bool localOnly);
    void Refresh(SANE_Bool localOnly);

    BackendConfig config_;
    std::vector<std::unique_ptr<WrappedBackend>> backends_;
    std::vector<std::unique_ptr<Listed>> listed_;
    std::vector<const SANE_Device*> entries_;
};

#endif
