// Colour management of the stand-in: colour directory, profiles, device
// associations and transforms, under the Win32 names and records of the colour system.
//
// What it serves: the local machine only (a machine name is ERROR_NOT_SUPPORTED);
// profiles opened from files for reading; transforms from one RGB profile to another,
// with 16-bit COLOR_RGB colours, built on LittleCMS 2. Every failure returns FALSE or
// null and sets the thread's last error, as each function below says; a handle that
// is not open gives ERROR_INVALID_HANDLE, memory that runs out ERROR_NOT_ENOUGH_MEMORY.
#ifndef IMAGENH_WIN32_COLOR_H
#define IMAGENH_WIN32_COLOR_H

#include "win32_types.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

typedef HANDLE HPROFILE;
typedef DWORD TAGTYPE; // a tag signature, as the header's signatures read in host byte order
typedef TAGTYPE* PTAGTYPE;
typedef HANDLE HTRANSFORM;
typedef BOOL* PBOOL;
typedef const char* PCSTR;
typedef char* PSTR;

// Profile classes, as the header signatures read in host byte order.
#define CLASS_MONITOR 0x6D6E7472u    // 'mntr'
#define CLASS_PRINTER 0x70727472u    // 'prtr'
#define CLASS_SCANNER 0x73636E72u    // 'scnr'
#define CLASS_LINK 0x6C696E6Bu       // 'link'
#define CLASS_ABSTRACT 0x61627374u   // 'abst'
#define CLASS_COLORSPACE 0x73706163u // 'spac'
#define CLASS_NAMED 0x6E6D636Cu      // 'nmcl'

#define PROFILE_FILENAME 1
#define PROFILE_MEMBUFFER 2
#define PROFILE_READ 1
#define PROFILE_READWRITE 2

typedef struct tagPROFILE {
    DWORD dwType;
    PVOID pProfileData;
    DWORD cbDataSize;
} PROFILE, *PPROFILE;

typedef LONG FXPT2DOT30;

typedef struct tagCIEXYZ {
    FXPT2DOT30 ciexyzX;
    FXPT2DOT30 ciexyzY;
    FXPT2DOT30 ciexyzZ;
} CIEXYZ;

typedef struct tagCIEXYZTRIPLE {
    CIEXYZ ciexyzRed;
    CIEXYZ ciexyzGreen;
    CIEXYZ ciexyzBlue;
} CIEXYZTRIPLE;

// The 128-byte ICC header with every multi-byte field in host byte order.
typedef struct tagPROFILEHEADER {
    DWORD phSize;
    DWORD phCMMType;
    DWORD phVersion;
    DWORD phClass;
    DWORD phDataColorSpace;
    DWORD phConnectionSpace;
    DWORD phDateTime[3];
    DWORD phSignature;
    DWORD phPlatform;
    DWORD phProfileFlags;
    DWORD phManufacturer;
    DWORD phModel;
    DWORD phAttributes[2];
    DWORD phRenderingIntent;
    CIEXYZ phIlluminant;
    DWORD phCreator;
    BYTE phReserved[44];
} PROFILEHEADER, *PPROFILEHEADER;

#define ENUM_TYPE_VERSION 0x0300

#define ET_DEVICENAME 0x00000001
#define ET_MEDIATYPE 0x00000002
#define ET_DITHERMODE 0x00000004
#define ET_RESOLUTION 0x00000008
#define ET_CMMTYPE 0x00000010
#define ET_CLASS 0x00000020
#define ET_DATACOLORSPACE 0x00000040
#define ET_CONNECTIONSPACE 0x00000080
#define ET_SIGNATURE 0x00000100
#define ET_PLATFORM 0x00000200
#define ET_PROFILEFLAGS 0x00000400
#define ET_MANUFACTURER 0x00000800
#define ET_MODEL 0x00001000
#define ET_ATTRIBUTES 0x00002000
#define ET_RENDERINGINTENT 0x00004000
#define ET_CREATOR 0x00008000
#define ET_DEVICECLASS 0x00010000

typedef struct tagENUMTYPEA {
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwFields;
    PCSTR pDeviceName;
    DWORD dwMediaType;
    DWORD dwDitheringMode;
    DWORD dwResolution[2];
    DWORD dwCMMType;
    DWORD dwClass;
    DWORD dwDataColorSpace;
    DWORD dwConnectionSpace;
    DWORD dwSignature;
    DWORD dwPlatform;
    DWORD dwProfileFlags;
    DWORD dwManufacturer;
    DWORD dwModel;
    DWORD dwAttributes[2];
    DWORD dwRenderingIntent;
    DWORD dwCreator;
    DWORD dwDeviceClass;
} ENUMTYPEA, *PENUMTYPEA;

#define LCS_SIGNATURE 0x50534F43 // 'PSOC'
#define LCS_CALIBRATED_RGB 0x00000000
#define LCS_sRGB 0x73524742                // 'sRGB'
#define LCS_WINDOWS_COLOR_SPACE 0x57696E20 // 'Win '

#define LCS_GM_BUSINESS 0x00000001
#define LCS_GM_GRAPHICS 0x00000002
#define LCS_GM_IMAGES 0x00000004
#define LCS_GM_ABS_COLORIMETRIC 0x00000008

typedef LONG LCSCSTYPE;
typedef LONG LCSGAMUTMATCH;

typedef struct tagLOGCOLORSPACEA {
    DWORD lcsSignature;
    DWORD lcsVersion;
    DWORD lcsSize;
    LCSCSTYPE lcsCSType;
    LCSGAMUTMATCH lcsIntent;
    CIEXYZTRIPLE lcsEndpoints;
    DWORD lcsGammaRed;
    DWORD lcsGammaGreen;
    DWORD lcsGammaBlue;
    CHAR lcsFilename[MAX_PATH];
} LOGCOLORSPACEA, *LPLOGCOLORSPACEA;

// Transform creation: a quality in the low word, options in the high word.
#define PROOF_MODE 0x00000001
#define NORMAL_MODE 0x00000002
#define BEST_MODE 0x00000003
#define ENABLE_GAMUT_CHECKING 0x00010000
#define USE_RELATIVE_COLORIMETRIC 0x00020000
#define FAST_TRANSLATE 0x00040000

typedef enum {
    COLOR_GRAY = 1,
    COLOR_RGB,
    COLOR_XYZ,
    COLOR_Yxy,
    COLOR_Lab,
    COLOR_3_CHANNEL,
    COLOR_CMYK,
    COLOR_5_CHANNEL,
    COLOR_6_CHANNEL,
    COLOR_7_CHANNEL,
    COLOR_8_CHANNEL,
    COLOR_NAMED
} COLORTYPE;

typedef struct tagGRAYCOLOR {
    WORD gray;
} GRAYCOLOR;

typedef struct tagRGBCOLOR {
    WORD red;
    WORD green;
    WORD blue;
} RGBCOLOR;

// One colour of any type; 16 bytes in a 64-bit build.
typedef union tagCOLOR {
    GRAYCOLOR gray;
    RGBCOLOR rgb;
    struct {
        DWORD reserved1;
        VOID* reserved2;
    } reserved;
} COLOR, *PCOLOR;

#ifdef __cplusplus
extern "C" {
#endif

// The colour directory: IMAGENH_COLOR_DIR, else the user's data directory (which
// alone is created when missing). It always holds "sRGB Color Space Profile.icm",
// written when missing and never replaced. ERROR_PATH_NOT_FOUND for a named directory
// that does not exist, ERROR_DIRECTORY for one that is not a directory,
// ERROR_ACCESS_DENIED, and ERROR_INSUFFICIENT_BUFFER with the size needed.
BOOL GetColorDirectoryA(PCSTR machineName, PSTR buffer, PDWORD size);

// PROFILE_FILENAME, PROFILE_READ and OPEN_EXISTING only (else ERROR_NOT_SUPPORTED); the
// share mode is not read. A bare file name opens the file of that name in the colour
// directory; "\" and "/" both separate. Only the header and the tag table are read:
// ERROR_FILE_NOT_FOUND for a missing file or one that is no regular file,
// ERROR_ACCESS_DENIED, ERROR_INVALID_PROFILE for a file without the ICC signature,
// shorter than its declared size or with a tag outside it.
HPROFILE OpenColorProfileA(PPROFILE profile, DWORD desiredAccess, DWORD shareMode,
                           DWORD creationMode);
// TRUE with *valid TRUE when the profile has every tag ICC.1 requires: the description,
// copyright and (but for device links) media white point, and those of its class for
// its colour spaces (grey tone curve; RGB colorants and tone curves; or the intent-0
// tables, A2B0 for input and abstract, A2B0 and B2A0 for display and colour space,
// all six tables and the gamut tag for output). Else FALSE with *valid FALSE and
// ERROR_TAG_NOT_FOUND, or ERROR_INVALID_PROFILE when LittleCMS cannot read the file.
BOOL IsColorProfileValid(HPROFILE profile, PBOOL valid);
BOOL GetColorProfileHeader(HPROFILE profile, PPROFILEHEADER header);
// The number of entries in the profile's tag table, and the tag of entry `index`
// (counted from 1; another index is ERROR_INVALID_PARAMETER).
BOOL GetCountColorProfileElements(HPROFILE profile, PDWORD elementCount);
BOOL GetColorProfileElementTag(HPROFILE profile, DWORD index, PTAGTYPE tag);
// Copies the element of the first entry for `tag`, from `offset` in it, as the file holds
// it (its type signature first): at most *size bytes, with *size set to the bytes copied.
// Without a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the element's whole size in
// *size. *reference tells whether another entry shares the element's data. A tag the
// table lacks gives ERROR_TAG_NOT_FOUND; an offset past the element's end
// ERROR_INVALID_PARAMETER; a file that no longer holds the element ERROR_INVALID_PROFILE.
BOOL GetColorProfileElement(HPROFILE profile, TAGTYPE tag, DWORD offset, PDWORD size, PVOID buffer,
                            PBOOL reference);
BOOL CloseColorProfile(HPROFILE profile);

// Lists profile file names as a MULTI_SZ. With ET_DEVICENAME: the profiles associated
// with that device, in association order; without it, the profiles in the colour
// directory, in name order. ET_DEVICECLASS says what kind of device pDeviceName is
// (CLASS_SCANNER, CLASS_MONITOR or CLASS_PRINTER; one list per device name serves
// every kind) and needs ET_DEVICENAME. ET_CMMTYPE, ET_CLASS, ET_DATACOLORSPACE,
// ET_CONNECTIONSPACE, ET_SIGNATURE, ET_PLATFORM, ET_PROFILEFLAGS, ET_MANUFACTURER,
// ET_MODEL, ET_ATTRIBUTES, ET_RENDERINGINTENT and ET_CREATOR keep the profiles whose
// header field equals the record's. ET_MEDIATYPE, ET_DITHERMODE, ET_RESOLUTION and
// unknown fields are ERROR_NOT_SUPPORTED; a record of another size or version, or
// another kind of device, ERROR_INVALID_PARAMETER. Without a buffer, or with one too
// small: FALSE, ERROR_INSUFFICIENT_BUFFER, the size needed and the count; with nothing
// to list: FALSE, ERROR_NO_MORE_FILES, size and count 0.
BOOL EnumColorProfilesA(PCSTR machineName, PENUMTYPEA enumRecord, PBYTE buffer, PDWORD size,
                        PDWORD profileCount);

// The profile is named as for OpenColorProfileA and must lie in the colour directory;
// associations are kept by file name in the machine hive, in association order: a
// REG_MULTI_SZ value named after each device, in the key
// HKEY_LOCAL_MACHINE\Software\imagenh\Color Profile Associations. A registry failure
// gives the registry's error. Disassociating a profile the device does not have gives
// ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE.
BOOL AssociateColorProfileWithDeviceA(PCSTR machineName, PCSTR profileName, PCSTR deviceName);
BOOL DisassociateColorProfileFromDeviceA(PCSTR machineName, PCSTR profileName, PCSTR deviceName);

// From the source the LOGCOLORSPACEA names to the destination profile, both RGB
// (else ERROR_COLORSPACE_MISMATCH). The source is the profile lcsFilename names (a
// path, or a name in the colour directory), whatever lcsCSType says; with an empty
// lcsFilename, LCS_sRGB and LCS_WINDOWS_COLOR_SPACE mean the default sRGB profile,
// and LCS_CALIBRATED_RGB is ERROR_INVALID_PARAMETER (endpoints and gammas are not
// read). The mapping to LittleCMS:
//   LCS_GM_GRAPHICS          relative colorimetric
//   LCS_GM_IMAGES            perceptual
//   LCS_GM_BUSINESS          saturation
//   LCS_GM_ABS_COLORIMETRIC  absolute colorimetric; relative with USE_RELATIVE_COLORIMETRIC
//   BEST_MODE                the profiles' full pipeline for every colour (no optimisation)
//   NORMAL_MODE              LittleCMS's own precalculated table (any other quality too)
//   PROOF_MODE               a low-resolution precalculated table
// FAST_TRANSLATE is not read. Another intent, or a bad record, is
// ERROR_INVALID_PARAMETER; a target profile or ENABLE_GAMUT_CHECKING,
// ERROR_NOT_SUPPORTED; a profile LittleCMS cannot use, ERROR_INVALID_PROFILE (or the
// error of opening the source); a pair it cannot join, ERROR_INVALID_TRANSFORM.
HTRANSFORM CreateColorTransformA(LPLOGCOLORSPACEA source, HPROFILE destination, HPROFILE target,
                                 DWORD flags);
// COLOR_RGB in and out only (else ERROR_INVALID_PARAMETER); input and output may be
// the same colours.
BOOL TranslateColors(HTRANSFORM transform, PCOLOR input, DWORD count, COLORTYPE inputType,
                     PCOLOR output, COLORTYPE outputType);
BOOL DeleteColorTransform(HTRANSFORM transform);

#ifdef __cplusplus
}
#endif

#endif
