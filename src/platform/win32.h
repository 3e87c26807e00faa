// The one header through which the library reaches platform services.
// On Windows these are the real Windows headers; elsewhere the declarations of
// the stand-in, under the same Win32 names, results and error codes.
#ifndef IMAGENH_WIN32_H
#define IMAGENH_WIN32_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// icm.h builds on windows.h's types, so it comes after it.
#include <icm.h>
#else
#include "win32_color.h"
#include "win32_errors.h"
#include "win32_heap.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_registry.h"
#include "win32_types.h"
#include "win32_version.h"
#endif

#endif
