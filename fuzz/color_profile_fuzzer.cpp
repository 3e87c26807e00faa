// A profile file of arbitrary bytes in the colour directory, read the ways the library
// reads profiles: opened and validated by name, its header taken, a transform built
// towards it and colours translated, and the directory searched for its model by the
// colour-matching object. Nothing may stay open afterwards.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "icm/icm_function.h"
#include "scratch_folder.h"
#include "test_hooks.h"
#include "win32.h"

namespace {

constexpr const char* kProfileName = "fuzzed.icm";
// The colour system keeps its default profile beside the fuzzed one.
constexpr const char* kDefaultProfileName = "sRGB Color Space Profile.icm";
std::string g_profilePath;
CS_ICMFunction* g_object = nullptr;

bool SameCounts(const ImagenhOpenCounts& a, const ImagenhOpenCounts& b) {
    return a.heapBlocks == b.heapBlocks && a.keyHandles == b.keyHandles &&
           a.profiles == b.profiles && a.transforms == b.transforms &&
           a.globalBlocks == b.globalBlocks && a.findHandles == b.findHandles;
}

void TransformTowards(HPROFILE destination) {
    LOGCOLORSPACEA source = {};
    source.lcsSignature = LCS_SIGNATURE;
    source.lcsVersion = 0x400;
    source.lcsSize = sizeof(source);
    source.lcsCSType = LCS_CALIBRATED_RGB;
    source.lcsIntent = LCS_GM_IMAGES;
    std::snprintf(source.lcsFilename, sizeof(source.lcsFilename), "%s", kProfileName);
    HTRANSFORM transform = CreateColorTransformA(&source, destination, nullptr, BEST_MODE);
    if (!transform)
        return;
    COLOR colors[4] = {};
    colors[1].rgb = {0xFFFF, 0xFFFF, 0xFFFF};
    colors[2].rgb = {0x8000, 0x1234, 0xFEDC};
    TranslateColors(transform, colors, 4, COLOR_RGB, colors, COLOR_RGB);
    DeleteColorTransform(transform);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = MakeScratchFolder("color");
    setenv("IMAGENH_COLOR_DIR", folder.c_str(), 1);
    g_profilePath = folder + "/" + kProfileName;
    CICMFunction* object = nullptr;
    CreateICMObj(&object);
    if (!object)
        std::abort();
    g_object = static_cast<CS_ICMFunction*>(object);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_profilePath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    const ImagenhOpenCounts before = ImagenhTestOpenCounts();
    if (HPROFILE profile = g_object->OpenProfileByName(kProfileName)) {
        PROFILEHEADER header;
        if (!GetColorProfileHeader(profile, &header) || header.phSize > size)
            std::abort(); // an open profile has a header, and it fits in the file
        TransformTowards(profile);
        CloseColorProfile(profile);
    }
    const DWORD model =
        size >= 48 ? uint32_t(data[44]) << 24 | data[45] << 16 | data[46] << 8 | data[47] : 0;
    char path[MAX_PATH] = "untouched";
    auto names = [&](const char* name) {
        return std::string(path).rfind(std::string("\\") + name) != std::string::npos;
    };
    if (g_object->FindProfileByModel(model, path) && !names(kProfileName) &&
        !names(kDefaultProfileName))
        std::abort(); // the only profiles there are the fuzzed one and the default
    if (!SameCounts(before, ImagenhTestOpenCounts()))
        std::abort();
    return 0;
}
