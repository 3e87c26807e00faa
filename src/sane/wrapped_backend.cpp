/*
 * Loads another SANE backend as a shared library and fills a WrappedBackend with its entry points.
 * LoadWrappedBackend looks for the file, binds every function, then calls the backend's init and
 * compares its SANE major version. A non-null `library` marks a loaded record; each failure leaves
 * it null, so UnloadWrappedBackend then does nothing.
 */
#include "wrapped_backend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "debug_log.h"

namespace {

// The name becomes part of a file name and of symbol names: a plain word only.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

// Folders are tried in this order, the built-in one last: "/a::/b" gives /a, /b and then the
// system folder.
std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        std::stringstream entries(path);
        std::string entry;
        while (std::getline(entries, entry, ':'))
            if (!entry.empty())
                folders.push_back(entry);
    }
    folders.push_back(IMAGENH_SANE_SYSTEM_BACKEND_DIR);
    return folders;
}

// Function is deduced from the member passed in, so the cast follows that member's declared type.
template <typename Function>
bool Bind(void* library, const std::string& prefix, const char* operation, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, (prefix + operation).c_str()));
    return function != nullptr;
}

bool BindAll(WrappedBackend& backend) {
    // A hyphen cannot stand in a C name: backend "a-b" is the file libsane-a-b.so.1, but its
    // functions start with sane_a_b_.
    std::string prefix = "sane_" + backend.name + "_";
    for (char& c : prefix)
        if (c == '-')
            c = '_';
    void* library = backend.library;
    // Stops at the first missing function and leaves the later ones null; the caller then discards
    // the record.
    return Bind(library, prefix, "init", backend.init) &&
           Bind(library, prefix, "exit", backend.exit) &&
           Bind(library, prefix, "get_devices", backend.get_devices) &&
           Bind(library, prefix, "open", backend.open) &&
           Bind(library, prefix, "close", backend.close) &&
           Bind(library, prefix, "get_option_descriptor", backend.get_option_descriptor) &&
           Bind(library, prefix, "control_option", backend.control_option) &&
           Bind(library, prefix, "get_parameters", backend.get_parameters) &&
           Bind(library, prefix, "start", backend.start) &&
           Bind(library, prefix, "read", backend.read) &&
           Bind(library, prefix, "cancel", backend.cancel) &&
           Bind(library, prefix, "set_io_mode", backend.set_io_mode) &&
           Bind(library, prefix, "get_select_fd", backend.get_select_fd);
}

} // namespace

bool LoadWrappedBackend(const std::string& name, SANE_Auth_Callback authorize,
                        WrappedBackend& backend) {
    // dll would load imagenh again, and imagenh would wrap itself: either never ends.
    if (!PlainName(name) || name == "dll" || name == "imagenh") {
        DebugLog(kDebugError, "backend '%s' cannot be wrapped", name.c_str());
        return false;
    }
    backend = WrappedBackend();
    backend.name = name;
    for (const std::string& folder : SearchFolders()) {
        const std::string path = folder + "/libsane-" + name + ".so.1";
        // A folder without the file is passed over silently; a file that fails to load is logged
        // and the search goes on. The first that loads ends it, even if binding fails later.
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        // RTLD_LOCAL keeps this library's symbols from resolving references in libraries loaded
        // later.
        backend.library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!backend.library) {
            DebugLog(kDebugError, "cannot load %s: %s", path.c_str(), dlerror());
            continue;
        }
        DebugLog(kDebugTrace, "backend %s from %s", name.c_str(), path.c_str());
        break;
    }
    if (!backend.library) {
        DebugLog(kDebugError, "backend '%s' not found", name.c_str());
        return false;
    }
    SANE_Int version = 0;
    if (!BindAll(backend)) {
        DebugLog(kDebugError, "backend '%s' lacks the SANE entry points", name.c_str());
    } else if (backend.init(&version, authorize) != SANE_STATUS_GOOD) {
        DebugLog(kDebugError, "backend '%s' failed to initialise", name.c_str());
    } else if (SANE_VERSION_MAJOR(version) != SANE_CURRENT_MAJOR) {
        DebugLog(kDebugError, "backend '%s' speaks SANE %d, not %d", name.c_str(),
                 SANE_VERSION_MAJOR(version), SANE_CURRENT_MAJOR);
        // Only here has init succeeded, so only this failure needs exit before the library is
        // closed.
        backend.exit();
    } else {
        return true;
    }
    dlclose(backend.library);
    backend = WrappedBackend();
    return false;
}

void UnloadWrappedBackend(WrappedBackend& backend) {
    if (!backend.library)
        return;
    // exit is code inside the library, so it must run before dlclose. Resetting the record clears
    // the dead function pointers and makes a second call harmless.
    backend.exit();
    dlclose(backend.library);
    backend = WrappedBackend();
}
