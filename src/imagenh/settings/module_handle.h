// The library's own module handle, through which the settings read the version
// resource. The module entry (interface/) writes it at process attach, before any
// export can run; it is declared here so that the settings need nothing above them.
#ifndef IMAGENH_MODULE_HANDLE_H
#define IMAGENH_MODULE_HANDLE_H

#include "win32.h"

extern HMODULE g_hModule;

#endif
