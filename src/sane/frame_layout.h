// Lines as SANE carries them (packed) and as the library's image record holds them
// (padded to 4 bytes), and the size a side takes when scaled.
#ifndef IMAGENH_SANE_FRAME_LAYOUT_H
#define IMAGENH_SANE_FRAME_LAYOUT_H

#include <cstdint>

// Bytes of a packed line; 0 when it would not fit 31 bits.
uint32_t PackedLineBytes(uint64_t width, uint32_t bitsPerPixel);
// Bytes of a line in the library's record; 0 when it would not fit 31 bits.
uint32_t RecordLineBytes(uint64_t width, uint32_t bitsPerPixel);

// A side scaled by `factor` as the tool's --dpi scales it: rounded, never 0; false when
// it leaves 31 bits.
bool ScaledSide(uint32_t side, double factor, uint32_t& result);

#endif
