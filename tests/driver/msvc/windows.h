// The Windows types and the kernel32 and mscms functions that imagenh.h and the
// driver programs use,
// declared as the Windows SDK declares them (LONG and ULONG are long, so Microsoft's
// decorated names come out as a driver's do). The suite is built without the SDK
// and without a C runtime.
#ifndef IMAGENH_MSVC_SUITE_WINDOWS_H
#define IMAGENH_MSVC_SUITE_WINDOWS_H

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
// long has 32 bits under Microsoft's compiler even in 64-bit programs, so LONG and DWORD keep the
// width the structures below need.
typedef long LONG;
typedef unsigned long ULONG;
typedef int BOOL;
typedef unsigned long long SIZE_T;
typedef void* HANDLE;
typedef struct HINSTANCE__* HMODULE;
// A placeholder signature: the result of GetProcAddress must be cast to the function's real type
// before the call.
typedef long long(__stdcall* FARPROC)();
typedef HANDLE HPROFILE;
typedef HANDLE HTRANSFORM;
typedef DWORD(__stdcall* LPTHREAD_START_ROUTINE)(void* parameter);

#define WINAPI __stdcall
// The handle number is negative but passed as a DWORD: -11 becomes 4294967285.
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define GENERIC_READ 0x80000000ul
#define FILE_SHARE_READ 0x1ul
#define OPEN_EXISTING 3ul
// CreateFileA reports failure with this value and not with null, so a null test misses it;
// CreateEventA and CreateThread return null instead.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1ll))
#define PROCESS_HEAP_REGION 0x0001
#define PROCESS_HEAP_ENTRY_BUSY 0x0004
#define INFINITE 0xFFFFFFFFul
// What TlsAlloc returns on failure; zero is a valid index.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFul
// MEM_COMMIT is matched against State, MEM_PRIVATE against Type in MEMORY_BASIC_INFORMATION.
#define MEM_COMMIT 0x1000ul
#define MEM_PRIVATE 0x20000ul
#define MAX_PATH 260
#define PROFILE_FILENAME 1ul
#define PROFILE_READ 1ul
#define LCS_SIGNATURE 0x50534F43ul
#define LCS_GM_GRAPHICS 2l
#define BEST_MODE 0x3ul
#define USE_RELATIVE_COLORIMETRIC 0x20000ul

// VirtualQuery fills this by offset, so the order and widths must stay. With 8-byte pointers, 4
// bytes of padding put RegionSize at offset 24, and the whole takes 48 bytes.
typedef struct _MEMORY_BASIC_INFORMATION {
    void* BaseAddress;
    void* AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
} MEMORY_BASIC_INFORMATION;

// dwType decides how pProfileData is read: with PROFILE_FILENAME it is a path, not a profile held
// in memory.
typedef struct tagPROFILE {
    DWORD dwType;
    void* pProfileData;
    DWORD cbDataSize;
} PROFILE;

// lcsSize must hold the structure's size: 20 bytes up to lcsIntent, 36 of endpoints, 12 of gamma
// and 260 of file name make 328.
typedef struct tagLOGCOLORSPACEA {
    DWORD lcsSignature;
    DWORD lcsVersion;
    DWORD lcsSize;
    LONG lcsCSType;
    LONG lcsIntent;
    LONG lcsEndpoints[9];
    DWORD lcsGammaRed;
    DWORD lcsGammaGreen;
    DWORD lcsGammaBlue;
    char lcsFilename[MAX_PATH];
} LOGCOLORSPACEA;

// HeapWalk's cursor: lpData is null to start a walk, and the same entry is then passed back
// unchanged to reach the next one.
typedef struct _PROCESS_HEAP_ENTRY {
    void* lpData;
    DWORD cbData;
    BYTE cbOverhead;
    BYTE iRegionIndex;
    WORD wFlags;
    // wFlags tells which member holds: Region is filled for an entry marked PROCESS_HEAP_REGION.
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
// Returns the length without the zero when the value fits, but the needed size including the zero
// when it does not, so the result must be compared with size.
__declspec(dllimport) DWORD WINAPI
    GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
__declspec(dllimport) HANDLE WINAPI GetProcessHeap();
__declspec(dllimport) void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
__declspec(dllimport) BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, void* block);
__declspec(dllimport) BOOL WINAPI HeapLock(HANDLE heap);
__declspec(dllimport) BOOL WINAPI HeapUnlock(HANDLE heap);
// Returns zero at the end of the heap as well as on failure; GetLastError tells the two apart.
// Holding HeapLock during the walk keeps other threads from changing the heap.
__declspec(dllimport) BOOL WINAPI HeapWalk(HANDLE heap, PROCESS_HEAP_ENTRY* entry);
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(const char* name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
// noreturn lets a function with a result, such as _purecall in runtime.cpp, end in this call
// without a return statement.
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) HMODULE WINAPI LoadLibraryA(const char* name);
__declspec(dllimport) BOOL WINAPI FreeLibrary(HMODULE module);
__declspec(dllimport) HANDLE WINAPI
    CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
__declspec(dllimport) DWORD WINAPI TlsAlloc();
__declspec(dllimport) BOOL WINAPI TlsFree(DWORD index);
__declspec(dllimport) SIZE_T WINAPI
    VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* information, SIZE_T size);
__declspec(dllimport) HANDLE WINAPI
    CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                 DWORD flags, DWORD* threadId);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
__declspec(dllimport) DWORD WINAPI GetTickCount();
// A result larger than count means that the array was too small for the process's heaps.
__declspec(dllimport) DWORD WINAPI GetProcessHeaps(DWORD count, HANDLE* heaps);

__declspec(dllimport) BOOL WINAPI
    GetColorDirectoryA(const char* machine, char* buffer, DWORD* size);
__declspec(dllimport) HPROFILE WINAPI
    OpenColorProfileA(PROFILE* profile, DWORD access, DWORD share, DWORD creation);
__declspec(dllimport) BOOL WINAPI CloseColorProfile(HPROFILE profile);
__declspec(dllimport) HTRANSFORM WINAPI
    CreateColorTransformA(LOGCOLORSPACEA* source, HPROFILE destination, HPROFILE target,
                          DWORD flags);
__declspec(dllimport) BOOL WINAPI DeleteColorTransform(HTRANSFORM transform);
}

#endif
