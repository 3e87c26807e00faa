#include "interface/module_entry.h"

#include "scaling/kernel_level.h"

HMODULE g_hModule = nullptr;

// On Windows this is the DLL's entry point itself: the library carries no language
// runtime that would run first, so process attach is the only work at load, and
// neither unload nor a thread's start or end does any.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hModule = module;
        ReadProcessorLevel();
    }
    return TRUE;
}

#ifndef _WIN32
// ELF has no module entry callback: a constructor stands in for the loader's
// DLL_PROCESS_ATTACH call, with the library's load address as its handle. It runs
// after the runtime is set up and before any export can be called.
namespace {
__attribute__((constructor)) void ElfProcessAttach() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ElfProcessAttach), &self);
    DllMain(self, DLL_PROCESS_ATTACH, nullptr);
}
} // namespace
#endif
