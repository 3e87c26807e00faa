// The backend's SANE 1.0 entry points, sane_imagenh_*, as SANE's dll backend looks them up.
// No exception leaves them: a failed allocation is SANE_STATUS_NO_MEM.
#include <sane/sane.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "debug_log.h"
#include "device_catalog.h"
#include "option_map.h"
#include "page_enhancement.h"
#include "scan_session.h"

// C linkage keeps the names unmangled, so a lookup by plain name finds them; default visibility
// exports them even in a build that hides symbols.
#define IMAGENH_SANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const SANE_Int kBuild = 1;

// What a SANE_Handle of this backend points to. The session keeps references to `options` and
// `color`, so the record lives on the heap and is not moved; `session` is the last member, so it
// is destroyed before what it refers to.
struct OpenDevice {
    WrappedDevice device;
    SANE_Handle wrapped = nullptr;
    ColorCorrection color;
    OptionMap options;
    std::unique_ptr<ScanSession> session;
};

DeviceCatalog& Catalog() {
    static DeviceCatalog catalog;
    return catalog;
}

// Holds the handles that are open now. The pointers own their records: CloseDevice deletes them,
// and whoever calls it takes them off the list.
std::vector<OpenDevice*>& OpenDevices() {
    static std::vector<OpenDevice*> devices;
    return devices;
}

// Compares pointer values without following them, so a null, closed or foreign handle gives null
// instead of a read of freed memory.
OpenDevice* Opened(SANE_Handle handle) {
    auto& devices = OpenDevices();
    return std::find(devices.begin(), devices.end(), handle) != devices.end()
               ? static_cast<OpenDevice*>(handle)
               : nullptr;
}

// The order matters: Cancel still calls the backend with the wrapped handle, so it comes before
// close, and the session goes before the handle it uses. Needs a session, which sane_imagenh_open
// creates before it lists the device.
void CloseDevice(OpenDevice* device) {
    device->session->Cancel();
    device->session.reset();
    device->device.backend->close(device->wrapped);
    delete device;
}

} // namespace

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_init(SANE_Int* version, SANE_Auth_Callback authorize) {
    if (version)
        *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, kBuild);
    try {
        Catalog().Load(authorize);
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    }
    return SANE_STATUS_GOOD;
}

IMAGENH_SANE_EXPORT void sane_imagenh_exit() {
    // CloseDevice calls the wrapped backend's functions, so the devices are closed before the
    // catalogue is unloaded. It leaves the list alone, which keeps this loop valid; the list is
    // emptied afterwards.
    for (OpenDevice* device : OpenDevices())
        CloseDevice(device);
    OpenDevices().clear();
    Catalog().Unload();
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_get_devices(const SANE_Device*** list,
                                                         SANE_Bool localOnly) {
    if (!list)
        return SANE_STATUS_INVAL;
    try {
        *list = Catalog().List(localOnly);
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    }
    return SANE_STATUS_GOOD;
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_open(SANE_String_Const name, SANE_Handle* handle) {
    if (!name || !handle)
        return SANE_STATUS_INVAL;
    try {
        // Owned here until release() passes it to the frontend, so the early returns below free
        // it. When the backend's open fails there is no wrapped handle to close, and its status
        // goes to the frontend unchanged.
        auto device = std::make_unique<OpenDevice>();
        if (!Catalog().Find(name, device->device)) {
            DebugLog(kDebugError, "no wrapped device '%s'", name);
            return SANE_STATUS_INVAL;
        }
        const WrappedBackend& backend = *device->device.backend;
        SANE_Status status = backend.open(device->device.local.c_str(), &device->wrapped);
        if (status != SANE_STATUS_GOOD)
            return status;
        // Without matching the device still opens. Prepare runs before Attach because Attach takes
        // both its result and the text in Profiles(), which holds the reason when matching is off.
        const bool matching =
            device->color.Prepare(device->device.Key(), device->device.DeviceName());
        device->options.Attach(&backend, device->wrapped, device->device.config.resolutions,
                               matching, device->color.Profiles());
        device->session =
            std::make_unique<ScanSession>(backend, device->wrapped, device->options, device->color);
        OpenDevices().push_back(device.get());
        *handle = device.release();
        return SANE_STATUS_GOOD;
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    }
}

IMAGENH_SANE_EXPORT void sane_imagenh_close(SANE_Handle handle) {
    // A second close of the same handle finds nothing and returns. The entry leaves the list
    // before the record is deleted, so the list holds no freed pointer.
    OpenDevice* device = Opened(handle);
    if (!device)
        return;
    auto& devices = OpenDevices();
    devices.erase(std::find(devices.begin(), devices.end(), device));
    CloseDevice(device);
}

IMAGENH_SANE_EXPORT const SANE_Option_Descriptor*
sane_imagenh_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    OpenDevice* device = Opened(handle);
    return device ? device->options.Descriptor(option) : nullptr;
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_control_option(SANE_Handle handle, SANE_Int option,
                                                            SANE_Action action, void* value,
                                                            SANE_Int* info) {
    OpenDevice* device = Opened(handle);
    return device ? device->options.Control(option, action, value, info) : SANE_STATUS_INVAL;
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_get_parameters(SANE_Handle handle,
                                                            SANE_Parameters* parameters) {
    OpenDevice* device = Opened(handle);
    return device ? device->session->Parameters(parameters) : SANE_STATUS_INVAL;
}

// Returns only when the whole page is scanned, scaled and matched, or the scan has failed or been
// cancelled.
IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_start(SANE_Handle handle) {
    OpenDevice* device = Opened(handle);
    return device ? device->session->Start() : SANE_STATUS_INVAL;
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_read(SANE_Handle handle, SANE_Byte* data,
                                                  SANE_Int maxLength, SANE_Int* length) {
    // For an unknown handle `*length` is left as it was; the session sets it to 0 first.
    OpenDevice* device = Opened(handle);
    return device ? device->session->Read(data, maxLength, length) : SANE_STATUS_INVAL;
}

IMAGENH_SANE_EXPORT void sane_imagenh_cancel(SANE_Handle handle) {
    // Called from signal handlers too: the handle is trusted rather than looked up.
    if (handle)
        static_cast<OpenDevice*>(handle)->session->Cancel();
}

IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_set_io_mode(SANE_Handle handle,
                                                         SANE_Bool nonBlocking) {
    OpenDevice* device = Opened(handle);
    return device ? device->session->SetIoMode(nonBlocking) : SANE_STATUS_INVAL;
}

// The descriptor stays the session's, which closes it when the device is closed; the frontend only
// waits on it.
IMAGENH_SANE_EXPORT SANE_Status sane_imagenh_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    OpenDevice* device = Opened(handle);
    return device ? device->session->SelectFd(fd) : SANE_STATUS_INVAL;
}
