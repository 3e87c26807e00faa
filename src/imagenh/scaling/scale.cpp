// CS_ImageEnhance::Scale: decides from the sizes whether a shortcut makes the result,
// otherwise streams the record's lines through a Resampler, into a new buffer; hands
// that to the record, then writes the record's new geometry. Nothing in the record
// changes unless every step before SetImage succeeded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imagenh.h"
#include "scaling/line_loop.h"
#include "scaling/mono_line.h"
#include "scaling/resampler.h"
#include "scaling/scale_shortcuts.h"

namespace {

constexpr DWORD SCALE_FAILED = 0xC000FFFD;

// Line stride of the record: bits rounded up to whole 32-bit words, in unsigned
// 32-bit arithmetic.
ULONG LineStride(ULONG width, ULONG bitsPerPixel) {
    return ((bitsPerPixel * width + 31) / 8) & ~3u;
}

// The stride when its 32-bit arithmetic is exact.
bool ExactLineStride(ULONG width, ULONG bitsPerPixel, uint64_t* stride) {
    const uint64_t bits = static_cast<uint64_t>(bitsPerPixel) * width + 31;
    *stride = (bits / 8) & ~uint64_t{3};
    return bits <= UINT32_MAX;
}

// The Resampler's sample format for a record depth; 0 when the depth cannot be scaled.
int32_t EngineFormat(ULONG bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return 8;
    case 8:
    case 16:
    case 24:
    case 48:
        return static_cast<int32_t>(bitsPerPixel);
    default:
        return 0;
    }
}

// The engine's pass over every line into `output`; the first nonzero result of the
// engine, or RESAMPLER_NO_MEMORY for the 1-bit scratch line.
int32_t ScaleThroughEngine(const CS_ImageData* image, const ScaleSizes& sizes, BYTE* output,
                           uint64_t sourceStride, uint64_t newStride) {
    const BYTE* const data = image->Data;
    const ULONG bitsPerPixel = image->BitsPerPixel;
    const ULONG width = static_cast<ULONG>(sizes.srcWidth);
    const ULONG newWidth = static_cast<ULONG>(sizes.dstWidth);
    Resampler* engine = nullptr;
    int32_t result = ResamplerCreate(&engine, sizes.dstWidth, sizes.dstHeight, sizes.srcWidth,
                                     sizes.srcHeight, sizes.engineFormat);
    if (result != 0)
        return result;
    auto outputLine = [&](size_t j) { return output + j * newStride; };
    if (bitsPerPixel == 1) {
        // Sizes are below 2^31 here (the engine accepted them), so this cannot wrap.
        // The line holds the 8 * sourceStride expanded samples (at most width + 31)
        // and each newWidth-sample output line.
        const size_t monoBytes = static_cast<size_t>(width > newWidth ? width : newWidth) + 64;
        std::unique_ptr<BYTE[]> mono(new (std::nothrow) BYTE[monoBytes]);
        if (!mono) {
            ResamplerDestroy(&engine);
            return RESAMPLER_NO_MEMORY;
        }
        result = RunLineLoop(
            sizes.srcHeight,
            [&](size_t i, int32_t* ready) {
                ExpandMonoLine(data + i * sourceStride, mono.get(),
                               static_cast<ULONG>(sourceStride));
                return ResamplerPutLine(engine, mono.get(), ready);
            },
            [&](size_t j, int32_t* ready) {
                const int32_t taken = ResamplerGetLine(engine, mono.get(), ready);
                PackMonoLine(mono.get(), outputLine(j), newWidth, newStride);
                return taken;
            });
    } else {
        const size_t pixelBytes = static_cast<size_t>(newWidth) * (bitsPerPixel / 8);
        result = RunLineLoop(
            sizes.srcHeight,
            [&](size_t i, int32_t* ready) {
                return ResamplerPutLine(engine, data + i * sourceStride, ready);
            },
            [&](size_t j, int32_t* ready) {
                BYTE* line = outputLine(j);
                const int32_t taken = ResamplerGetLine(engine, line, ready);
                std::memset(line + pixelBytes, 0, newStride - pixelBytes);
                return taken;
            });
    }
    const int32_t destroyed = ResamplerDestroy(&engine);
    return result != 0 ? result : destroyed;
}

DWORD ScaleImage(CS_ImageData* image, ULONG newWidth, ULONG newHeight) {
    const ULONG width = image->Width;
    const LONG height = image->Height;
    const ULONG bitsPerPixel = image->BitsPerPixel;
    const BYTE* const data = image->Data;

    const int32_t format = EngineFormat(bitsPerPixel);
    if (format == 0)
        return SCALE_FAILED;
    // The engine counts pixels and lines in 32-bit signed values.
    if (width > INT32_MAX || newWidth > INT32_MAX || newHeight > INT32_MAX)
        return SCALE_FAILED;
    uint64_t sourceStride = 0;
    uint64_t newStride = 0;
    if (!ExactLineStride(width, bitsPerPixel, &sourceStride) ||
        !ExactLineStride(newWidth, bitsPerPixel, &newStride))
        return SCALE_FAILED;
    const uint64_t sourceLines = height > 0 ? static_cast<uint64_t>(height) : 0;
    const uint64_t imageSize = newStride * newHeight;
    const uint64_t outputSize = imageSize + newStride; // one spare line
    if (sourceStride * sourceLines > UINT32_MAX || outputSize > UINT32_MAX)
        return SCALE_FAILED;
    // The engine refuses these sizes, so no shortcut may take them.
    if (width == 0 || height <= 0 || newWidth == 0 || newHeight == 0)
        return SCALE_FAILED;
    std::unique_ptr<BYTE[]> output(new (std::nothrow) BYTE[outputSize]);
    if (!output)
        return SCALE_FAILED;
    const ScaleSizes sizes = {static_cast<int32_t>(width), height, static_cast<int32_t>(newWidth),
                              static_cast<int32_t>(newHeight), format};
    if (!ScaleByShortcut(sizes, ScaleLines{data, static_cast<size_t>(sourceStride), output.get(),
                                           static_cast<size_t>(newStride), bitsPerPixel})) {
        const int32_t result =
            ScaleThroughEngine(image, sizes, output.get(), sourceStride, newStride);
        if (result != 0)
            return SCALE_FAILED;
    }

    image->SetImage(output.get(), static_cast<ULONG>(imageSize), 1);
    image->Width = newWidth;
    image->BytesPerLine = LineStride(newWidth, image->BitsPerPixel);
    image->Height = static_cast<LONG>(newHeight);
    return 0;
}

} // namespace

LONG CS_ImageEnhance::Scale(CS_ImageData* image, ULONG newWidth, ULONG newHeight) {
    return ScaleImage(image, newWidth, newHeight) == 0 ? 0 : 1;
}
