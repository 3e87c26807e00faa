// What a driver built without the Windows SDK needs of <windows.h>: the types that
// imagenh.h and the driver use, and the few kernel32 functions it calls. The types
// must be the SDK's: LONG and ULONG are long (32 bits on Windows), or the decorated
// names of the library's members (J for long, K for unsigned long) would not match
// the DLL's exports.
#ifndef SCAN_DRIVER_WINDOWS_H
#define SCAN_DRIVER_WINDOWS_H

typedef unsigned char BYTE;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef int BOOL;
typedef unsigned long long SIZE_T;
typedef void* HANDLE;

#define WINAPI __stdcall
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))

extern "C" {
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
__declspec(dllimport) HANDLE WINAPI GetProcessHeap();
__declspec(dllimport) void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
__declspec(dllimport) BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, void* block);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
}

#endif
