// The library's own module handle, recorded at process attach.
#ifndef IMAGENH_MODULE_ENTRY_H
#define IMAGENH_MODULE_ENTRY_H

#include "win32.h"

extern HMODULE g_hModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
