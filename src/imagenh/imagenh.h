// imagenh: image scaling and colour matching for scanner drivers.
//
// A driver creates objects with the factories below, calls their virtual
// operations, and gives them back to a release function. Results are codes,
// never exceptions. The driver derives its image record from CS_ImageData.
//
// Memory. The library's objects live on its heap, which is the process heap
// (GetProcessHeap). A release function, or delete of a library object through a
// pointer to its interface, goes through slot 0, the library's deleting destructor,
// which destroys the object and frees it on the process heap. So an object that the
// driver made with its own new (a CS_ImageEnhance of its own) may be deleted through
// slot 0 only if the driver's operator new takes its blocks from the process heap; a
// debug runtime's operator new, which puts a header before each block, does not
// qualify. delete[] of an array of CS_ImageEnhance works from either compiler:
// clang's calls the destructors and then the driver's own operator delete[];
// Microsoft's passes flags 3 to slot 0, which destroys the elements and frees the
// array on the process heap, so the driver's operator new[] must use that heap too.
// The library may be unloaded only when the driver holds
// none of its objects.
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

// On Windows the classes follow Microsoft's C++ ABI, whichever compiler builds the
// library: drivers are built with Microsoft's. There a virtual destructor is one
// table entry, slot 0, the deleting destructor: it takes flags whose bit 0 asks for
// the memory to be freed. A compiler of that ABI lays that out from `virtual ~Class()`.
// GCC's ABI would give a virtual destructor two entries, so a compiler of GCC's ABI for
// Windows sees slot 0 declared as the function it is, beside a destructor that is not
// virtual, and the library exports its members under Microsoft's names (imagenh.def).
#if defined(_WIN32) && !defined(_MSC_VER)
#define IMAGENH_DELETING_DESTRUCTOR_SLOT 1
#define IMAGENH_DESTRUCTOR(Class)                                                                  \
    virtual void* DeletingDestructor(unsigned int flags);                                          \
    ~Class()
#else
#define IMAGENH_DESTRUCTOR(Class) virtual ~Class()
#endif

#if defined(_WIN32)
#if defined(IMAGENH_BUILDING) && defined(IMAGENH_DELETING_DESTRUCTOR_SLOT)
#define IMAGENH_API // imagenh.def is the whole export table
#elif defined(IMAGENH_BUILDING)
#define IMAGENH_API __declspec(dllexport)
#else
#define IMAGENH_API __declspec(dllimport)
#endif
#else
#define IMAGENH_API __attribute__((visibility("default")))
#endif
// Under GCC's ABI for Windows the members are exported under Microsoft's names only,
// which such a compiler cannot refer to: its callers reach them through the tables.
#ifdef IMAGENH_DELETING_DESTRUCTOR_SLOT
#define IMAGENH_CLASS_API
#else
#define IMAGENH_CLASS_API IMAGENH_API
#endif

// Colour matching's values. CreateTransform and SelectProfiles serve one mode and one
// method: the scanner's profile, found by its model signature, to the profile associated
// with the device. Every CICMFunction operation returns one of the results.
constexpr LONG COLORMATCH_MODE_DEVICE = 3;
constexpr LONG COLORMATCH_METHOD_MODEL_SIGNATURE = 2;
constexpr LONG COLORMATCH_OK = 0;
constexpr LONG COLORMATCH_FAILED = 1;
constexpr LONG COLORMATCH_UNSUPPORTED = 3;
constexpr LONG COLORMATCH_NO_PROFILE = 4;
constexpr LONG COLORMATCH_NO_MEMORY = -1;

// The driver's image record. Lines are padded to a multiple of 4 bytes.
class CS_ImageData {
  public:
#ifdef IMAGENH_DELETING_DESTRUCTOR_SLOT
    // What Microsoft's compiler makes of the destructor below. A driver built so
    // destroys its records as their own type.
    virtual void* DeletingDestructor(unsigned int flags) {
        this->~CS_ImageData();
        if (flags & 1)
            ::operator delete(this);
        return this;
    }
    ~CS_ImageData() {}
#else
    virtual ~CS_ImageData() {} // slot 0, never called by the library
#endif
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
// destroy an object of either kind through the one type they all share. All its
// members are inline, so the exported classes may derive from it unexported.
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4275)
#endif
class CImagenhObject {
  public:
#ifdef IMAGENH_DELETING_DESTRUCTOR_SLOT
    virtual void* DeletingDestructor(unsigned int flags) = 0;
#else
    virtual ~CImagenhObject() {}
#endif
};

class IMAGENH_CLASS_API CSImageEnhance : public CImagenhObject {
  public:
    CSImageEnhance();
    CSImageEnhance(const CSImageEnhance& other);
    IMAGENH_DESTRUCTOR(CSImageEnhance);
    CSImageEnhance& operator=(const CSImageEnhance& other);
    virtual LONG Scale(CS_ImageData* image, ULONG newWidth, ULONG newHeight) = 0;
};

class IMAGENH_CLASS_API CS_ImageEnhance : public CSImageEnhance {
  public:
    CS_ImageEnhance();
    CS_ImageEnhance(const CS_ImageEnhance& other);
    IMAGENH_DESTRUCTOR(CS_ImageEnhance);
    CS_ImageEnhance& operator=(const CS_ImageEnhance& other);
    virtual LONG Scale(CS_ImageData* image, ULONG newWidth, ULONG newHeight);
};

class IMAGENH_CLASS_API CICMFunction : public CImagenhObject {
  public:
    CICMFunction();
    CICMFunction(const CICMFunction& other);
    IMAGENH_DESTRUCTOR(CICMFunction);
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
#ifdef _MSC_VER
#pragma warning(pop)
#endif

extern "C" {
// Each returns 1; a failed creation leaves null in *object.
IMAGENH_API LONG CreateImgEnhObj(CSImageEnhance** object);
IMAGENH_API LONG CreateICMObj(CICMFunction** object);
// Each releases an object of either kind; null is ignored. Each returns 1.
IMAGENH_API LONG DeleteImgEnhObj(CSImageEnhance* object);
IMAGENH_API LONG DeleteICMObj(CICMFunction* object);
}

#endif
