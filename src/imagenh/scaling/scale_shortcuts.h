// Whole-image paths of Scale for sizes whose result follows from the plan more directly
// than through the line engine: unchanged sizes (a copy) and exact integer shrinks of
// 8-bit samples (box averages straight from the source lines), and the 1-bit halving.
// Each is decided from the sizes alone, gives the bytes the engine gives, and needs no
// memory besides the output.
#ifndef IMAGENH_SCALING_SCALE_SHORTCUTS_H
#define IMAGENH_SCALING_SCALE_SHORTCUTS_H

#include <cstddef>

#include <cstdint>

#include "win32.h"

// Positive sizes below 2^31, and the engine format of the record's depth.
struct ScaleSizes {
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t engineFormat;
};

struct ScaleLines {
    const BYTE* source;
    size_t sourceStride;
    BYTE* output;
    size_t newStride;
    ULONG bitsPerPixel;
};

// Writes every output line (pixels, then zeros up to the stride) and returns true when a
// shortcut fits the engine's plan for these sizes; otherwise writes nothing and returns
// false.
bool ScaleByShortcut(const ScaleSizes& sizes, const ScaleLines& lines);

#endif
