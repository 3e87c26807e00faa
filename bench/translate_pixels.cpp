// TranslatePixels as a driver calls it, one 48-bit or 24-bit scan at a time, beside
// LittleCMS's own 16-bit transform of the same profiles with the same intent and flags:
// once over the whole buffer (the floor) and once per pixel (what one call per pixel
// costs LittleCMS itself). The profiles, made with LittleCMS: sRGB as the scanner's
// source and an Adobe RGB (1998)-compatible destination associated with the device.
// Reports megapixels per second.
//
// TranslateWorkload times TranslatePixels on a page and on the worst cases: a matrix/TRC
// scanner profile (gamma 1.8), and a LUT-based one sampled from it, to the default sRGB,
// on an A4 600 dpi page of a smooth
// picture with sensor noise in paper-white margins, on every 24-bit colour once, and on
// distinct 48-bit colours. Reports nanoseconds a pixel.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "icm/icm_function.h"
#include "profile_builder.h"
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
    return Saved(profile_builder::MatrixShaperProfile(
                     {{0.3127, 0.3290, 1.0},
                      {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
                      {563.0 / 256.0}}),
                 cmsSigInputClass, Signature("ADOB"));
}

// The scanner of the workloads: a matrix/TRC profile (gamma 1.8), or a LUT-based one as
// profiling software makes for scanners, sampled from it: curves, a 33-point 16-bit grid
// to Lab, curves.
enum Scanner { kMatrixShaper, kLut };

std::string ScannerBytes(Scanner scanner) {
    if (scanner == kMatrixShaper)
        return ScannerProfileBytes(COLORMATCH_DEFAULT_MODEL);
    profile_builder::Lut lut;
    lut.model = {{0.3457, 0.3585, 1.0},
                 {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}},
                 {1.8}};
    lut.headerModel = COLORMATCH_DEFAULT_MODEL;
    lut.gridPoints = 33;
    lut.inputGamma = 1.1;
    lut.description = "LUT scanner";
    lut.copyright = "No copyright";
    return profile_builder::Saved(profile_builder::LutProfile(lut));
}

// A colour directory and hives of the benchmark's own holding the scanner's profile, the
// default sRGB profile (as the colour system writes it) and, when given, a destination
// associated with the device for the scanner class; without one, the destination is
// the default sRGB.
struct ColorSetup {
    ColorSetup(std::string sourceBytes, std::string destinationBytes)
        : source(std::move(sourceBytes)), destination(std::move(destinationBytes)) {
        scratch.WriteFile("color/scanner.icm", source);
        scratch.WriteFile("color/sRGB Color Space Profile.icm", SrgbProfileBytes());
        if (destination.empty())
            return;
        scratch.WriteFile("color/destination.icm", destination);
        AssociateColorProfileWithDeviceA(nullptr, const_cast<char*>("destination.icm"),
                                         const_cast<char*>(kDevice));
    }
    ScratchDirectory scratch;
    ScopedEnvironment colorDirectory{"IMAGENH_COLOR_DIR", (scratch.path() / "color").string()};
    ScopedEnvironment machineHive{"IMAGENH_MACHINE_HIVE",
                                  (scratch.path() / "machine.hive").string()};
    ScopedEnvironment userHive{"IMAGENH_USER_HIVE", (scratch.path() / "user.hive").string()};
    std::string source;
    std::string destination;
};

struct AdobeSetup : ColorSetup {
    AdobeSetup() : ColorSetup(SrgbScannerProfile(), AdobeCompatibleProfile()) {}
};

// The library's colour-matching object with the transform of CreateTransform(3, 2),
// checked to go from the scanner's profile to the expected destination; null, with
// the benchmark skipped, otherwise.
CS_ICMFunction* MatchingObject(benchmark::State& state, const char* destinationName) {
    CICMFunction* created = nullptr;
    CreateICMObj(&created);
    auto* object = static_cast<CS_ICMFunction*>(created);
    if (object)
        lstrcpyA(object->DeviceName, kDevice);
    char sourcePath[MAX_PATH] = {};
    char destinationPath[MAX_PATH] = {};
    if (!object || object->SelectProfiles(3, 2, sourcePath, destinationPath) != COLORMATCH_OK ||
        !std::strstr(sourcePath, "scanner.icm") || !std::strstr(destinationPath, destinationName) ||
        object->CreateTransform(3, 2) != COLORMATCH_OK) {
        state.SkipWithError("the transform is not the benchmark's");
        DeleteICMObj(created);
        return nullptr;
    }
    return object;
}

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
    AdobeSetup setup;
    CS_ICMFunction* object = MatchingObject(state, "destination.icm");
    if (!object)
        return;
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
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kPixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    DeleteICMObj(object);
}
BENCHMARK(TranslatePixels)->Arg(48)->Arg(24)->Unit(benchmark::kMillisecond);

// LittleCMS over the same 16-bit samples: Arg(0) in one call, Arg(1) one call per pixel.
void LittleCms16(benchmark::State& state) {
    AdobeSetup setup;
    cmsHPROFILE input = cmsOpenProfileFromMem(setup.source.data(),
                                              static_cast<cmsUInt32Number>(setup.source.size()));
    cmsHPROFILE output = cmsOpenProfileFromMem(
        setup.destination.data(), static_cast<cmsUInt32Number>(setup.destination.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16, kIntent, kFlags);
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
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kPixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    cmsDeleteTransform(transform);
}
BENCHMARK(LittleCms16)->ArgName("per_pixel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A smooth picture: a few slow waves per channel across the page.
double Picture(int channel, double x, double y) {
    switch (channel) {
    case 0:
        return 128 + 80 * std::sin(6.1 * x + 1.3 * std::sin(4.3 * y)) * std::cos(3.7 * y) +
               30 * std::cos(11 * x * y);
    case 1:
        return 120 + 70 * std::sin(5.3 * y + 0.7) * std::cos(4.9 * x + 1.1) +
               25 * std::sin(9 * (x + y));
    default:
        return 110 + 60 * std::cos(7.7 * x - 2.1 * y) + 35 * std::sin(3.1 * y + 5 * x * x);
    }
}

// An A4 page scanned at 600 dpi, 24 bits a pixel: the picture inside half-inch margins of
// paper white, and sensor noise of about two levels (a sum of four uniform draws) on
// every sample.
constexpr int kPageWidth = 4960, kPageHeight = 7016;

std::vector<BYTE> PageScan() {
    constexpr int kWidth = kPageWidth, kHeight = kPageHeight, kMargin = 300;
    constexpr double kPaper[3] = {243, 241, 236};
    constexpr double kNoise = 2.0;
    std::vector<BYTE> scan(size_t(3) * kWidth * kHeight);
    uint64_t state = 88172645463325252ull;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / double(uint64_t(1) << 53);
    };
    BYTE* sample = scan.data();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool paper =
                x < kMargin || y < kMargin || x >= kWidth - kMargin || y >= kHeight - kMargin;
            for (int c = 0; c < 3; ++c) {
                double clean =
                    paper ? kPaper[c] : Picture(c, double(x) / kWidth, double(y) / kHeight);
                double noise = (uniform() + uniform() + uniform() + uniform() - 2) * std::sqrt(3.0);
                long value = std::lround(clean + kNoise * noise);
                *sample++ = static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return scan;
}

// Every 24-bit colour once, in an order that scatters neighbours.
std::vector<BYTE> EveryColourScan() {
    constexpr uint32_t kColours = 1u << 24;
    std::vector<BYTE> scan(size_t(3) * kColours);
    for (uint32_t i = 0; i < kColours; ++i) {
        uint32_t colour = (i * 2654435761u) & (kColours - 1);
        scan[3 * size_t(i)] = static_cast<BYTE>(colour >> 16);
        scan[3 * size_t(i) + 1] = static_cast<BYTE>(colour >> 8);
        scan[3 * size_t(i) + 2] = static_cast<BYTE>(colour);
    }
    return scan;
}

// kPixels distinct 48-bit colours, little-endian samples.
std::vector<BYTE> Distinct48Scan() {
    std::vector<BYTE> scan(6 * kPixels);
    for (size_t i = 0; i < kPixels; ++i) {
        uint64_t colour = (i * 0x9E3779B97F4Bull) & ((uint64_t(1) << 48) - 1);
        for (int b = 0; b < 6; ++b)
            scan[6 * i + b] = static_cast<BYTE>(colour >> (8 * b));
    }
    return scan;
}

enum Workload { kPage, kEveryColour, kDistinct48 };

void TranslateWorkload(benchmark::State& state) {
    ColorSetup setup(ScannerBytes(static_cast<Scanner>(state.range(1))), {});
    CS_ICMFunction* object = MatchingObject(state, "sRGB Color Space Profile.icm");
    if (!object)
        return;
    const auto workload = static_cast<Workload>(state.range(0));
    const std::vector<BYTE> scan = workload == kPage          ? PageScan()
                                   : workload == kEveryColour ? EveryColourScan()
                                                              : Distinct48Scan();
    const LONG depth = workload == kDistinct48 ? 48 : 24;
    const size_t samples = depth == 48 ? scan.size() / 2 : scan.size();
    std::vector<BYTE> work(scan.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = scan;
        // Each run starts from a fresh transform, with an empty memo, as a page does. A
        // memo lives while a transform of its content is open, and CreateTransform makes
        // the new transform before it lets the old one go: the object is made afresh.
        DeleteICMObj(object);
        object = MatchingObject(state, "sRGB Color Space Profile.icm");
        if (!object)
            return;
        state.ResumeTiming();
        object->TranslatePixels(work.data(), nullptr, static_cast<ULONG>(samples), depth);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(samples / 3) * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    DeleteICMObj(object);
}
BENCHMARK(TranslateWorkload)
    ->ArgNames({"page:0/every24:1/distinct48:2", "matrix:0/lut:1"})
    ->ArgsProduct({{kPage, kEveryColour, kDistinct48}, {kMatrixShaper, kLut}})
    ->Unit(benchmark::kMillisecond);

// The page in bands of lines, one thread and one colour-matching object (one transform)
// per band, as a tool matching in parallel does: the transforms share one memo. Reports
// nanoseconds of wall time a pixel.
void TranslatePageInBands(benchmark::State& state) {
    ColorSetup setup(ScannerProfileBytes(COLORMATCH_DEFAULT_MODEL), {});
    const auto threads = static_cast<size_t>(state.range(0));
    std::vector<CS_ICMFunction*> objects;
    for (size_t t = 0; t < threads; ++t) {
        CS_ICMFunction* object = MatchingObject(state, "sRGB Color Space Profile.icm");
        if (!object)
            break;
        objects.push_back(object);
    }
    const std::vector<BYTE> scan = objects.size() == threads ? PageScan() : std::vector<BYTE>();
    std::vector<BYTE> work(scan.size());
    constexpr size_t kLineBytes = 3 * size_t(kPageWidth);
    for (auto _ : state) {
        if (scan.empty())
            break;
        state.PauseTiming();
        work = scan;
        for (CS_ICMFunction* object : objects)
            object->CreateTransform(3, 2);
        state.ResumeTiming();
        std::vector<std::thread> bands;
        for (size_t t = 0; t < threads; ++t) {
            bands.emplace_back([&, t] {
                size_t first = kPageHeight * t / threads, last = kPageHeight * (t + 1) / threads;
                objects[t]->TranslatePixels(work.data() + first * kLineBytes, nullptr,
                                            static_cast<ULONG>((last - first) * kLineBytes), 24);
            });
        }
        for (std::thread& band : bands)
            band.join();
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["ns/pixel"] = benchmark::Counter(double(kPageWidth) * kPageHeight * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    for (CS_ICMFunction* object : objects)
        DeleteICMObj(object);
}
BENCHMARK(TranslatePageInBands)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
