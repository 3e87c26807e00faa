// The colour-matching object behind CICMFunction: it loads the device's settings,
// selects a source profile by model signature and a destination profile by device
// association, builds a transform between them and translates RGB pixels in place.
#ifndef IMAGENH_ICM_FUNCTION_H
#define IMAGENH_ICM_FUNCTION_H

#include "imagenh.h"
#include "settings/setting_store.h"
#include "win32.h"

// The model signature of a device without a "Tintwell" setting: the bytes "VN5Q",
// lowest address first.
constexpr DWORD COLORMATCH_DEFAULT_MODEL =
    DWORD('V') | (DWORD('N') << 8) | (DWORD('5') << 16) | (DWORD('Q') << 24);

// The object calls its own operations through its virtual slots, so it is not final.
class CS_ICMFunction : public CICMFunction {
  public:
    CS_ICMFunction();
    IMAGENH_DESTRUCTOR(CS_ICMFunction);
    CS_ICMFunction(const CS_ICMFunction&) = delete;
    CS_ICMFunction& operator=(const CS_ICMFunction&) = delete;

    LONG Initialize(const char* deviceKey, const char* deviceName) override;
    LONG CreateTransform(LONG mode, LONG method) override;
    LONG SelectProfiles(LONG mode, LONG method, char* sourcePath, char* destinationPath) override;
    LONG GetDeviceProfile(char* path) override;
    LONG GetModelSignature(const char* text, DWORD* signature) override;
    LONG TranslatePixels(BYTE* pixels, void* unused, ULONG sampleCount, LONG bitsPerPixel) override;
    LONG GetDefaultProfile(char* path) override;

    // 1 and the full path of the first profile in the colour directory whose header
    // model is the signature; 0, path untouched, when there is none.
    LONG FindProfileByModel(DWORD signature, char* path);
    // A profile opened for reading and found valid, or null. A name with a colon or
    // a backslash is a path; any other lies in the colour directory.
    HPROFILE OpenProfileByName(const char* name);

    CSettingStore Settings;
    char DeviceName[128];
    char ProductId[24];
    HTRANSFORM Transform;
};

#endif
