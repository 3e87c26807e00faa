// Scale as a driver calls it, on page-sized scans: each run scales the same source
// record, and the record's SetImage copies the result into the driver's own storage.
// Reports source megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imagenh.h"

namespace {

class DriverImage : public CS_ImageData {
  public:
    LONG SetImage(BYTE* pixels, ULONG size, ULONG) override {
        if (store.size() < size)
            store.resize(size);
        std::memcpy(store.data(), pixels, size);
        Data = store.data();
        return 0;
    }
    std::vector<BYTE> store;
};

// Scan-like content: smooth gradients with noise, so that no pass sees constant lines.
std::vector<BYTE> SourcePixels(ULONG width, ULONG height, ULONG bitsPerPixel, ULONG stride) {
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
    uint32_t noise = 12345;
    for (ULONG y = 0; y < height; ++y) {
        BYTE* line = pixels.data() + static_cast<size_t>(y) * stride;
        const size_t bytes = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
        for (size_t k = 0; k < bytes; ++k) {
            noise = noise * 1664525u + 1013904223u;
            line[k] = static_cast<BYTE>((k + y) / 16 + (noise >> 28));
        }
    }
    return pixels;
}

void BM_Scale(benchmark::State& state) {
    const ULONG bitsPerPixel = static_cast<ULONG>(state.range(0));
    const ULONG width = static_cast<ULONG>(state.range(1));
    const ULONG height = static_cast<ULONG>(state.range(2));
    const ULONG newWidth = static_cast<ULONG>(state.range(3));
    const ULONG newHeight = static_cast<ULONG>(state.range(4));
    const ULONG stride = ((bitsPerPixel * width + 31) / 8) & ~3u;
    const std::vector<BYTE> source = SourcePixels(width, height, bitsPerPixel, stride);

    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    if (!scaler) {
        state.SkipWithError("CreateImgEnhObj gave no object");
        return;
    }
    DriverImage image;
    for (auto _ : state) {
        image.Width = width;
        image.Height = static_cast<LONG>(height);
        image.BytesPerLine = stride;
        image.BitsPerPixel = bitsPerPixel;
        image.Data = const_cast<BYTE*>(source.data());
        if (scaler->Scale(&image, newWidth, newHeight) != 0) {
            state.SkipWithError("Scale failed");
            break;
        }
        benchmark::DoNotOptimize(image.Data);
    }
    DeleteImgEnhObj(scaler);
    state.counters["src_MP/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Bits per pixel, source width and height, new width and height.
BENCHMARK(BM_Scale)
    ->ArgNames({"bpp", "w", "h", "new_w", "new_h"})
    ->Args({24, 5100, 7020, 2550, 3510})
    ->Args({24, 2550, 3510, 3400, 4680})
    ->Args({8, 5100, 7020, 1700, 2340})
    ->Args({48, 2550, 3510, 2000, 2753})
    ->Args({24, 5100, 7020, 3825, 5265})
    ->Args({8, 2550, 3510, 2551, 3511})
    ->Args({1, 5100, 7020, 2550, 3510})
    ->Args({8, 5100, 7020, 2550, 3510})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
