// Version information of the stand-in: the version block is read from a section of the
// named ELF file (IMAGENH_VERSION_SECTION); a file without one has no version.
#ifndef IMAGENH_WIN32_VERSION_H
#define IMAGENH_WIN32_VERSION_H

#include "win32_types.h"

#define IMAGENH_VERSION_SECTION ".imagenh_version"

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_DLL 0x00000002L

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

#ifdef __cplusplus
extern "C" {
#endif
// 0 when the file has no version block (GetLastError tells why). handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// data must hold the size GetFileVersionInfoSizeA gave.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\" gives the VS_FIXEDFILEINFO; "\StringFileInfo\<language><code page>\<name>" a
// zero-terminated ANSI text and its length in characters, terminator included.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
#ifdef __cplusplus
}
#endif

#endif
