// 1-bit lines as 8-bit grey and back: eight pixels per byte, the first in the most
// significant bit.
#ifndef IMAGENH_SCALING_MONO_LINE_H
#define IMAGENH_SCALING_MONO_LINE_H

#include <cstddef>

#include "win32.h"

// Samples at or above the threshold pack to a 1 bit.
constexpr BYTE MONO_THRESHOLD = 128;

// Eight samples per source byte: 255 for a 1 bit, 0 for a 0 bit.
void ExpandMonoLine(const BYTE* source, BYTE* destination, ULONG byteCount);

// Packs `width` samples into the first bits of `line` and clears every bit and byte
// after them up to `stride`, so that a line's padding never carries stale memory.
void PackMonoLine(const BYTE* samples, BYTE* line, size_t width, size_t stride);

#endif
