// Process heap of the stand-in: HeapAlloc and friends over malloc, null on failure.
#ifndef IMAGENH_WIN32_HEAP_H
#define IMAGENH_WIN32_HEAP_H

#include "win32_types.h"

#define HEAP_ZERO_MEMORY 0x00000008

#ifdef __cplusplus
extern "C" {
#endif
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
#ifdef __cplusplus
}
#endif

#endif
