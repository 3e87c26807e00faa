// TranslatePixels as a driver calls it, one 48-bit or 24-bit scan at a time, beside
// LittleCMS's own bulk 16-bit transform of the same profiles with the same intent and
// flags (the floor a per-pixel path is measured against). Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "icm/icm_function.h"
#include "profile_fixtures.h"
#include "scratch_directory.h"

namespace {

constexpr size_t kPixels = 1 << 20;

// A colour directory and hives of the benchmark's own, with a scanner profile carrying
// the default model signature and the default sRGB destination.
struct ColorSetup {
    ColorSetup() {
        scratch.WriteFile("color/scanner.icm", source);
        scratch.WriteFile("color/sRGB Color Space Profile.icm", destination);
    }
    ScratchDirectory scratch;
    ScopedEnvironment colorDirectory{"IMAGENH_COLOR_DIR", (scratch.path() / "color").string()};
    ScopedEnvironment machineHive{"IMAGENH_MACHINE_HIVE", (scratch.path() / "machine.hive").string()};
    ScopedEnvironment userHive{"IMAGENH_USER_HIVE", (scratch.path() / "user.hive").string()};
    std::string source = ScannerProfileBytes(COLORMATCH_DEFAULT_MODEL, 1.8);
    std::string destination = SrgbProfileBytes();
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
    CICMFunction* object = nullptr;
    CreateICMObj(&object);
    if (!object || object->CreateTransform(3, 2) != COLORMATCH_OK) {
        state.SkipWithError("no transform");
        DeleteICMObj(object);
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
    DeleteICMObj(object);
}
BENCHMARK(TranslatePixels)->Arg(48)->Arg(24)->Unit(benchmark::kMillisecond);

void LittleCmsBulk16(benchmark::State& state) {
    ColorSetup setup;
    cmsHPROFILE input = cmsOpenProfileFromMem(setup.source.data(), static_cast<cmsUInt32Number>(setup.source.size()));
    cmsHPROFILE output =
        cmsOpenProfileFromMem(setup.destination.data(), static_cast<cmsUInt32Number>(setup.destination.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(input);
    cmsCloseProfile(output);
    std::vector<uint16_t> samples = ScanSamples();
    std::vector<uint16_t> translated(samples.size());
    for (auto _ : state) {
        cmsDoTransform(transform, samples.data(), translated.data(), kPixels);
        benchmark::DoNotOptimize(translated.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    cmsDeleteTransform(transform);
}
BENCHMARK(LittleCmsBulk16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
