// Whole-image paths of Scale for sizes whose result follows from the plan more directly
// than through the line engine: unchanged sizes (a copy) and exact integer shrinks of
// 8-bit samples (box averages straight from the source lines), and the 1-bit halving.
// Each gives the bytes the engine gives, and needs no memory besides the output.
#ifndef IMAGENH_SCALING_SCALE_SHORTCUTS_H
#define IMAGENH_SCALING_SCALE_SHORTCUTS_H

#include <cstddef>

#include "scaling/resampler.h"
#include "win32.h"

struct ScaleLines {
    const BYTE* source;
    size_t sourceStride;
    BYTE* output;
    size_t newStride;
    ULONG bitsPerPixel;
};

// Writes every output line (pixels, then zeros up to the stride) and returns true when a
// shortcut fits the engine's plan; otherwise writes nothing and returns false.
bool ScaleByShortcut(const Resampler* plan, const ScaleLines& lines);

#endif
