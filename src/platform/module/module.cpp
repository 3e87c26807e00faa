// Module identity on ELF hosts: a module handle is the load address of the shared
// object (or of the main program), as dladdr reports it.
#include "win32.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Copies text into a caller's buffer the way GetModuleFileNameA does: cut to fit,
// always terminated, and ERROR_INSUFFICIENT_BUFFER when cut.
DWORD CopyFileName(const char* text, LPSTR out, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t length = std::strlen(text);
    if (length >= size) {
        std::memcpy(out, text, size - 1);
        out[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(out, text, length + 1);
    return static_cast<DWORD>(length);
}

} // namespace

extern "C" {

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Dl_info info;
    if (!dladdr(name, &info) || !info.dli_fbase) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = static_cast<HMODULE>(info.dli_fbase);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (!module) {
        char path[4096];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length < 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        path[length] = '\0';
        return CopyFileName(path, fileName, size);
    }
    Dl_info info;
    if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The main program reports an empty name through dladdr.
    if (info.dli_fname[0] == '\0')
        return GetModuleFileNameA(nullptr, fileName, size);
    char resolved[4096];
    const char* path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    return CopyFileName(path, fileName, size);
}
}
