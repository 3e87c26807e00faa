// The Windows types and kernel32 functions that imagenh.h and the driver suite use,
// declared as the Windows SDK declares them (LONG and ULONG are long, so Microsoft's
// decorated names come out as a driver's do). The suite is built without the SDK
// and without a C runtime.
#ifndef IMAGENH_MSVC_SUITE_WINDOWS_H
#define IMAGENH_MSVC_SUITE_WINDOWS_H

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef int BOOL;
typedef unsigned long long SIZE_T;
typedef void* HANDLE;
typedef struct HINSTANCE__* HMODULE;
typedef long long(__stdcall* FARPROC)();

#define WINAPI __stdcall
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define GENERIC_READ 0x80000000ul
#define FILE_SHARE_READ 0x1ul
#define OPEN_EXISTING 3ul
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1ll))
#define PROCESS_HEAP_ENTRY_BUSY 0x0004

typedef struct _PROCESS_HEAP_ENTRY {
    void* lpData;
    DWORD cbData;
    BYTE cbOverhead;
    BYTE iRegionIndex;
    WORD wFlags;
    union {
        struct {
            HANDLE hMem;
            DWORD dwReserved[3];
        } Block;
        struct {
            DWORD dwCommittedSize;
            DWORD dwUnCommittedSize;
            void* lpFirstBlock;
            void* lpLastBlock;
        } Region;
    };
} PROCESS_HEAP_ENTRY;

extern "C" {
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
__declspec(dllimport) HANDLE WINAPI
    CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                DWORD flags, HANDLE model);
__declspec(dllimport) BOOL WINAPI
    ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped);
__declspec(dllimport) DWORD WINAPI GetFileSize(HANDLE file, DWORD* high);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE object);
__declspec(dllimport) DWORD WINAPI
    GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
__declspec(dllimport) HANDLE WINAPI GetProcessHeap();
__declspec(dllimport) void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
__declspec(dllimport) BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, void* block);
__declspec(dllimport) BOOL WINAPI HeapLock(HANDLE heap);
__declspec(dllimport) BOOL WINAPI HeapUnlock(HANDLE heap);
__declspec(dllimport) BOOL WINAPI HeapWalk(HANDLE heap, PROCESS_HEAP_ENTRY* entry);
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(const char* name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
}

#endif
