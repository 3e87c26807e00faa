// A profile file of arbitrary bytes in the colour directory, read the ways the library
// reads profiles: opened and validated by name, its header taken, a transform built
// towards it, and the directory searched for its model. Nothing may stay open afterwards.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "test_hooks.h"
#include "win32.h"

namespace {

constexpr const char* kProfileName = "fuzzed.icm";
std::string g_profilePath;

bool SameCounts(const ImagenhOpenCounts& a, const ImagenhOpenCounts& b) {
    return a.heapBlocks == b.heapBlocks && a.keyHandles == b.keyHandles &&
           a.profiles == b.profiles && a.transforms == b.transforms &&
           a.globalBlocks == b.globalBlocks && a.findHandles == b.findHandles;
}

// The search for a device's profile: every file of the colour directory opened by name
// and its header's model compared.
void SearchDirectory(DWORD model) {
    char directory[MAX_PATH];
    DWORD size = sizeof(directory);
    if (!GetColorDirectoryA(nullptr, directory, &size))
        std::abort();
    const std::string pattern = std::string(directory) + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        std::abort(); // the fuzzed file is there
    do {
        PROFILE name = {PROFILE_FILENAME, found.cFileName,
                        static_cast<DWORD>(std::char_traits<char>::length(found.cFileName) + 1)};
        if (HPROFILE profile = OpenColorProfileA(&name, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING)) {
            PROFILEHEADER header;
            if (GetColorProfileHeader(profile, &header) && header.phModel == model)
                model = ~model; // found; look on to the end all the same
            CloseColorProfile(profile);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_profilePath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    const ImagenhOpenCounts before = ImagenhTestOpenCounts();
    PROFILE name = {PROFILE_FILENAME, const_cast<char*>(kProfileName),
                    static_cast<DWORD>(std::char_traits<char>::length(kProfileName) + 1)};
    if (HPROFILE profile = OpenColorProfileA(&name, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING)) {
        PROFILEHEADER header;
        if (!GetColorProfileHeader(profile, &header) || header.phSize > size)
            std::abort(); // an open profile has a header, and it fits in the file
        BOOL valid = FALSE;
        if (IsColorProfileValid(profile, &valid) && valid)
            TransformTowards(profile);
        CloseColorProfile(profile);
    }
    SearchDirectory(size >= 48 ? uint32_t(data[44]) << 24 | data[45] << 16 | data[46] << 8 | data[47] : 0);
    if (!SameCounts(before, ImagenhTestOpenCounts()))
        std::abort();
    return 0;
}
