// A backend whose devices imagenh wraps, loaded as SANE's dll backend loads one: the file
// libsane-NAME.so.1 from the folders of LD_LIBRARY_PATH, then the system's backend folder,
// with its symbols kept local so that two backends never meet.
#ifndef IMAGENH_SANE_WRAPPED_BACKEND_H
#define IMAGENH_SANE_WRAPPED_BACKEND_H

#include <sane/sane.h>

#include <string>

struct WrappedBackend {
    std::string name;
    void* library = nullptr;
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_Status (*set_io_mode)(SANE_Handle, SANE_Bool) = nullptr;
    SANE_Status (*get_select_fd)(SANE_Handle, SANE_Int*) = nullptr;
};

// Loads and initialises the backend; false (with a debug message) when it is missing, is
// not a backend, is refused (dll, imagenh itself, a name that is not a plain word), or its
// init fails. Nothing stays loaded after a failure.
bool LoadWrappedBackend(const std::string& name, SANE_Auth_Callback authorize,
                        WrappedBackend& backend);

// Exits and unloads a loaded backend.
void UnloadWrappedBackend(WrappedBackend& backend);

#endif
