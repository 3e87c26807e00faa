// TranslatePixels as a driver calls it, one 48-bit or 24-bit scan at a time, beside
// LittleCMS's own 16-bit transform of the same profiles with the same intent and flags:
// once over the whole buffer (the floor) and once per pixel (what one call per pixel
// costs LittleCMS itself). The profiles, made with LittleCMS: sRGB as the scanner's
// source and an Adobe RGB (1998)-compatible destination associated with the device.
// Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "icm/icm_function.h"
#include "profile_fixtures.h"
#include "scratch_directory.h"

namespace {

constexpr size_t kPixels = 1 << 20;
constexpr char kDevice[] = "Scanner";

// The transform the colour system builds for CreateTransform(3, 2): relative
// colorimetric in BEST_MODE, which evaluates the profiles' pipeline for every colour.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_NOOPTIMIZE;

std::string Saved(cmsHPROFILE profile, cmsProfileClassSignature deviceClass, uint32_t model) {
    cmsSetDeviceClass(profile, deviceClass);
    cmsSetHeaderModel(profile, model);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::string SrgbScannerProfile() {
    return Saved(cmsCreate_sRGBProfile(), cmsSigInputClass, COLORMATCH_DEFAULT_MODEL);
}

// Adobe RGB (1998) primaries and white point, a pure 563/256 gamma.
std::string AdobeCompatibleProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return Saved(profile, cmsSigInputClass, Signature("ADOB"));
}

// A colour directory and hives of the benchmark's own; the destination is associated
// with the device for the scanner class.
struct ColorSetup {
    ColorSetup() {
        scratch.WriteFile("color/srgb-scanner.icm", source);
        scratch.WriteFile("color/adobe-compatible.icm", destination);
        AssociateColorProfileWithDeviceA(nullptr, const_cast<char*>("adobe-compatible.icm"),
                                         const_cast<char*>(kDevice));
    }
    ScratchDirectory scratch;
    ScopedEnvironment colorDirectory{"IMAGENH_COLOR_DIR", (scratch.path() / "color").string()};
    ScopedEnvironment machineHive{"IMAGENH_MACHINE_HIVE", (scratch.path() / "machine.hive").string()};
    ScopedEnvironment userHive{"IMAGENH_USER_HIVE", (scratch.path() / "user.hive").string()};
    std::string source = SrgbScannerProfile();
    std::string destination = AdobeCompatibleProfile();
};

std::vector<uint16_t> ScanSamples() {
    std::vector<uint16_t> samples(3 * kPixels);
    uint32_t noise = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = static_cast<uint16_t>((i / 3 % 4096) * 16 + (noise >> 24));
    }
    return samples;
}

void TranslatePixels(benchmark::State& state) {
    ColorSetup setup;
    CICMFunction* created = nullptr;
    CreateICMObj(&created);
    auto* object = static_cast<CS_ICMFunction*>(created);
    if (object)
        lstrcpyA(object->DeviceName, kDevice);
    char sourcePath[MAX_PATH] = {};
    char destinationPath[MAX_PATH] = {};
    if (!object || object->SelectProfiles(3, 2, sourcePath, destinationPath) != COLORMATCH_OK ||
        !std::strstr(sourcePath, "srgb-scanner.icm") || !std::strstr(destinationPath, "adobe-compatible.icm") ||
        object->CreateTransform(3, 2) != COLORMATCH_OK) {
        state.SkipWithError("the transform is not sRGB to the Adobe-compatible profile");
        DeleteICMObj(created);
        return;
    }
    const LONG depth = static_cast<LONG>(state.range(0));
    std::vector<uint16_t> samples = ScanSamples();
    std::vector<BYTE> scan(depth == 48 ? samples.size() * 2 : samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        if (depth == 48) {
            scan[2 * i] = static_cast<BYTE>(samples[i]);
            scan[2 * i + 1] = static_cast<BYTE>(samples[i] >> 8);
        } else {
            scan[i] = static_cast<BYTE>(samples[i] >> 8);
        }
    }
    std::vector<BYTE> work(scan.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = scan;
        state.ResumeTiming();
        object->TranslatePixels(work.data(), nullptr, static_cast<ULONG>(samples.size()), depth);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    DeleteICMObj(created);
}
BENCHMARK(TranslatePixels)->Arg(48)->Arg(24)->Unit(benchmark::kMillisecond);

// LittleCMS over the same 16-bit samples: Arg(0) in one call, Arg(1) one call per pixel.
void LittleCms16(benchmark::State& state) {
    ColorSetup setup;
    cmsHPROFILE input = cmsOpenProfileFromMem(setup.source.data(), static_cast<cmsUInt32Number>(setup.source.size()));
    cmsHPROFILE output =
        cmsOpenProfileFromMem(setup.destination.data(), static_cast<cmsUInt32Number>(setup.destination.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16, kIntent, kFlags);
    cmsCloseProfile(input);
    cmsCloseProfile(output);
    const bool perPixel = state.range(0) != 0;
    std::vector<uint16_t> samples = ScanSamples();
    std::vector<uint16_t> translated(samples.size());
    for (auto _ : state) {
        if (perPixel) {
            for (size_t p = 0; p < kPixels; ++p)
                cmsDoTransform(transform, &samples[3 * p], &translated[3 * p], 1);
        } else {
            cmsDoTransform(transform, samples.data(), translated.data(), kPixels);
        }
        benchmark::DoNotOptimize(translated.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    cmsDeleteTransform(transform);
}
BENCHMARK(LittleCms16)->ArgName("per_pixel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
