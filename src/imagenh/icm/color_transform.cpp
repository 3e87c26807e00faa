// The transform from the source to the destination profile, and the translation of
// 24- and 48-bit RGB pixels through it, one TranslateColors call per pixel.
#include "icm/icm_function.h"

#include <cstdint>

LONG CS_ICMFunction::CreateTransform(LONG mode, LONG method) {
    char sourcePath[MAX_PATH] = {};
    char destinationPath[MAX_PATH] = {};
    LONG selected = SelectProfiles(mode, method, sourcePath, destinationPath);
    if (selected != COLORMATCH_OK)
        return selected;

    HPROFILE destination = OpenProfileByName(destinationPath);
    if (!destination)
        return COLORMATCH_FAILED;
    auto* source = static_cast<LOGCOLORSPACEA*>(GlobalAlloc(GMEM_ZEROINIT, sizeof(LOGCOLORSPACEA)));
    if (!source) {
        CloseColorProfile(destination);
        return COLORMATCH_FAILED;
    }
    source->lcsSignature = LCS_SIGNATURE;
    source->lcsVersion = 0x400;
    source->lcsSize = sizeof(LOGCOLORSPACEA);
    source->lcsIntent = LCS_GM_GRAPHICS;
    lstrcpyA(source->lcsFilename, sourcePath); // at most MAX_PATH - 1 characters

    SetLastError(ERROR_SUCCESS);
    HTRANSFORM transform =
        CreateColorTransformA(source, destination, nullptr, BEST_MODE | USE_RELATIVE_COLORIMETRIC);
    // The caller sees the colour system's own reason for a refused transform.
    DWORD reason = GetLastError();
    if (Transform)
        DeleteColorTransform(Transform);
    Transform = transform;
    CloseColorProfile(destination);
    GlobalFree(GlobalHandle(source));
    SetLastError(reason);
    return Transform ? COLORMATCH_OK : COLORMATCH_FAILED;
}

namespace {

// One-byte samples enter the transform shifted left by 8 and leave as the high byte;
// two-byte samples are little-endian, read and written byte by byte.
template <int SampleBytes> WORD ReadSample(const BYTE* sample) {
    if (SampleBytes == 1)
        return static_cast<WORD>(sample[0] << 8);
    return static_cast<WORD>(sample[0] | (sample[1] << 8));
}

template <int SampleBytes> void WriteSample(BYTE* sample, WORD value) {
    if (SampleBytes == 1) {
        sample[0] = static_cast<BYTE>(value >> 8);
    } else {
        sample[0] = static_cast<BYTE>(value);
        sample[1] = static_cast<BYTE>(value >> 8);
    }
}

// Translates the whole pixels within bound bytes; on a failed pixel it stops, leaving
// the pixels before translated and that one and the rest as they were.
template <int SampleBytes> LONG TranslateRun(HTRANSFORM transform, BYTE* pixels, uint64_t bound) {
    constexpr uint64_t kPixelBytes = 3 * SampleBytes;
    for (uint64_t offset = 0; offset + kPixelBytes <= bound; offset += kPixelBytes) {
        BYTE* pixel = pixels + offset;
        COLOR input;
        COLOR output;
        input.rgb.red = ReadSample<SampleBytes>(pixel);
        input.rgb.green = ReadSample<SampleBytes>(pixel + SampleBytes);
        input.rgb.blue = ReadSample<SampleBytes>(pixel + 2 * SampleBytes);
        if (!TranslateColors(transform, &input, 1, COLOR_RGB, &output, COLOR_RGB))
            return COLORMATCH_FAILED;
        WriteSample<SampleBytes>(pixel, output.rgb.red);
        WriteSample<SampleBytes>(pixel + SampleBytes, output.rgb.green);
        WriteSample<SampleBytes>(pixel + 2 * SampleBytes, output.rgb.blue);
    }
    return COLORMATCH_OK;
}

} // namespace

LONG CS_ICMFunction::TranslatePixels(BYTE* pixels, void*, ULONG sampleCount, LONG bitsPerPixel) {
    if (!Transform)
        return COLORMATCH_FAILED;
    // Samples are one byte wide at depths 24 to 26, else two. The bound is counted in
    // 64 bits: sampleCount * (depth / 24) cannot overflow there.
    bool oneByteSamples = bitsPerPixel / 3 == 8;
    uint64_t bound = bitsPerPixel < 24 ? 0 : uint64_t(sampleCount) * uint64_t(bitsPerPixel / 24);
    if (bound == 0)
        return COLORMATCH_OK;
    if (!pixels)
        return COLORMATCH_FAILED;
    return oneByteSamples ? TranslateRun<1>(Transform, pixels, bound)
                          : TranslateRun<2>(Transform, pixels, bound);
}
