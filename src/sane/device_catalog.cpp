/*
 * Holds the loaded backends and offers their devices to the frontend under prefixed names. Load
 * fills backends_ from the configuration, Collect asks each backend for its devices and copies
 * what they report, and Refresh stores that result and builds the pointer array that List returns.
 * Find tries the stored list, then a new query, then the name's own parts. A WrappedDevice points
 * to a backend owned here, so that pointer ends with Unload.
 */
#include "device_catalog.h"

#include "debug_log.h"

namespace {

// A registry key name holds no backslash.
std::string KeyText(std::string text) {
    for (char& c : text)
        if (c == '\\')
            c = '-';
    return text;
}

} // namespace

std::string WrappedDevice::Key() const {
    // Only the made-up key goes through KeyText; a configured key is used as written, backslashes
    // included.
    return config.key.empty() ? KeyText(vendor + " " + model) : config.key;
}

std::string WrappedDevice::DeviceName() const {
    return config.name.empty() ? vendor + " " + model : config.name;
}

void DeviceCatalog::Load(SANE_Auth_Callback authorize) {
    config_ = LoadConfig();
    for (const std::string& name : config_.backends) {
        bool loaded = false;
        // A backend named twice, or kept from an earlier Load, is loaded only once.
        for (const auto& backend : backends_)
            loaded = loaded || backend->name == name;
        if (loaded)
            continue;
        // Held by pointer so that its address stays the same when backends_ grows; the devices
        // refer to it.
        auto backend = std::make_unique<WrappedBackend>();
        if (LoadWrappedBackend(name, authorize, *backend))
            backends_.push_back(std::move(backend));
    }
}

void DeviceCatalog::Unload() {
    // The lists go before the backends their devices point to.
    listed_.clear();
    entries_.clear();
    for (auto& backend : backends_)
        UnloadWrappedBackend(*backend);
    backends_.clear();
}

std::vector<std::unique_ptr<DeviceCatalog::Listed>> DeviceCatalog::Collect(SANE_Bool localOnly) {
    std::vector<std::unique_ptr<Listed>> collected;
    for (auto& backend : backends_) {
        const SANE_Device** devices = nullptr;
        // A backend that fails is passed over, so the others still show their devices.
        if (backend->get_devices(&devices, localOnly) != SANE_STATUS_GOOD || !devices) {
            DebugLog(kDebugWarning, "backend %s lists no devices", backend->name.c_str());
            continue;
        }
        for (; *devices; ++devices) {
            const SANE_Device& found = **devices;
            auto listed = std::make_unique<Listed>();
            WrappedDevice& device = listed->device;
            device.backend = backend.get();
            device.local = found.name ? found.name : "";
            device.name = backend->name + ":" + device.local;
            device.vendor = found.vendor ? found.vendor : "";
            device.model = found.model ? found.model : "";
            // Looked up by the prefixed name, so device lines must say "test:0", not "0".
            device.config = config_.For(device.name);
            listed->type = std::string(found.type ? found.type : "scanner") + " (imagenh)";
            collected.push_back(std::move(listed));
        }
    }
    return collected;
}

void DeviceCatalog::Refresh(SANE_Bool localOnly) {
    listed_ = Collect(localOnly);
    entries_.clear();
    for (auto& listed : listed_) {
        // These pointers lead into the strings of the same Listed. Each Listed is a separate heap
        // object, so they hold until listed_ is replaced.
        listed->entry.name = listed->device.name.c_str();
        listed->entry.vendor = listed->device.vendor.c_str();
        listed->entry.model = listed->device.model.c_str();
        listed->entry.type = listed->type.c_str();
        entries_.push_back(&listed->entry);
    }
    // The null ends the list for the frontend, and is its only entry when there are no devices.
    entries_.push_back(nullptr);
}

const SANE_Device** DeviceCatalog::List(SANE_Bool localOnly) {
    Refresh(localOnly);
    return entries_.data();
}

bool DeviceCatalog::Find(const std::string& name, WrappedDevice& device) {
    auto matches = [&](const WrappedDevice& candidate) {
        return name.empty() || candidate.name == name;
    };
    for (const auto& listed : listed_)
        if (matches(listed->device)) {
            device = listed->device;
            return true;
        }
    // The frontend's list stays as it is.
    for (const auto& listed : Collect(SANE_FALSE))
        if (matches(listed->device)) {
            device = listed->device;
            return true;
        }
    // A device its backend opens without listing it (a network address, say).
    const size_t colon = name.find(':');
    // Only the first colon separates: "net:host:test:0" is device "host:test:0" of backend net.
    for (auto& backend : backends_)
        if (colon != std::string::npos && backend->name == name.substr(0, colon)) {
            device = WrappedDevice();
            device.backend = backend.get();
            device.name = name;
            device.local = name.substr(colon + 1);
            // Nothing is reported for such a device, so names stand in: "test:0" without
            // configuration gets the key "test 0".
            device.vendor = backend->name;
            device.model = device.local;
            device.config = config_.For(name);
            return true;
        }
    return false;
}
