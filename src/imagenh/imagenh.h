// imagenh: image scaling and colour matching for scanner drivers.
//
// A driver creates objects with the factories below, calls their virtual
// operations, and gives them back to a release function. Results are codes,
// never exceptions. The driver derives its image record from CS_ImageData.
#ifndef IMAGENH_H
#define IMAGENH_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "win32_types.h"
#endif

#if defined(_WIN32)
#if defined(IMAGENH_BUILDING)
#define IMAGENH_API __declspec(dllexport)
#else
#define IMAGENH_API __declspec(dllimport)
#endif
#else
#define IMAGENH_API __attribute__((visibility("default")))
#endif

// The driver's image record. Lines are padded to a multiple of 4 bytes.
class CS_ImageData {
public:
    virtual ~CS_ImageData() {}                                       // slot 0, never called by the library
    virtual LONG SetImage(BYTE* pixels, ULONG size, ULONG flag) = 0; // slot 1
    ULONG Width;
    LONG Height;
    ULONG BytesPerLine;
    ULONG Reserved; // the driver's own 32 bits; the library never touches them
    ULONG BitsPerPixel;
    BYTE* Data;
};

// Common root of the objects the factories hand out. It adds no slot and no data:
// its destructor is slot 0 of every interface, which lets either release function
// destroy an object of either kind through the one type they all share.
class CImagenhObject {
public:
    virtual ~CImagenhObject() {}
};

class IMAGENH_API CSImageEnhance : public CImagenhObject {
public:
    CSImageEnhance();
    CSImageEnhance(const CSImageEnhance& other);
    virtual ~CSImageEnhance();
    CSImageEnhance& operator=(const CSImageEnhance& other);
    virtual LONG Scale(CS_ImageData* image, ULONG newWidth, ULONG newHeight) = 0;
};

class IMAGENH_API CS_ImageEnhance : public CSImageEnhance {
public:
    CS_ImageEnhance();
    CS_ImageEnhance(const CS_ImageEnhance& other);
    virtual ~CS_ImageEnhance();
    CS_ImageEnhance& operator=(const CS_ImageEnhance& other);
    virtual LONG Scale(CS_ImageData* image, ULONG newWidth, ULONG newHeight);
};

class IMAGENH_API CICMFunction : public CImagenhObject {
public:
    CICMFunction();
    CICMFunction(const CICMFunction& other);
    virtual ~CICMFunction();
    CICMFunction& operator=(const CICMFunction& other);
    virtual LONG Initialize(const char* deviceKey, const char* deviceName) = 0;
    virtual LONG CreateTransform(LONG mode, LONG method) = 0;
    virtual LONG SelectProfiles(LONG mode, LONG method, char* sourcePath,
                                char* destinationPath) = 0;
    virtual LONG GetDeviceProfile(char* path) = 0;
    virtual LONG GetModelSignature(const char* text, DWORD* signature) = 0;
    virtual LONG TranslatePixels(BYTE* pixels, void* unused, ULONG sampleCount,
                                 LONG bitsPerPixel) = 0;
    virtual LONG GetDefaultProfile(char* path) = 0;
};

extern "C" {
// Each returns 1; a failed creation leaves null in *object.
IMAGENH_API LONG CreateImgEnhObj(CSImageEnhance** object);
IMAGENH_API LONG CreateICMObj(CICMFunction** object);
// Each releases an object of either kind; null is ignored. Each returns 1.
IMAGENH_API LONG DeleteImgEnhObj(CSImageEnhance* object);
IMAGENH_API LONG DeleteICMObj(CICMFunction* object);
}

#endif
