// Module entry and module identity on ELF hosts.
#ifndef IMAGENH_WIN32_MODULE_H
#define IMAGENH_WIN32_MODULE_H

#include "win32_types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#define MAX_PATH 260

#ifdef __cplusplus
extern "C" {
#endif
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, name is an address inside the module.
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);
// A null module names the main program.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
#ifdef __cplusplus
}
#endif

#endif
