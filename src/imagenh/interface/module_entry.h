// The module entry: records the library's own module handle and reads the processor
// level at process attach.
#ifndef IMAGENH_MODULE_ENTRY_H
#define IMAGENH_MODULE_ENTRY_H

#include "settings/module_handle.h"
#include "win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
