// Lines as SANE carries them (packed) and as the library's image record holds them
// (padded to 4 bytes).
#ifndef IMAGENH_SANE_FRAME_LAYOUT_H
#define IMAGENH_SANE_FRAME_LAYOUT_H

#include <cstdint>

// Bytes of a packed line; 0 when it would not fit 31 bits.
uint32_t PackedLineBytes(uint64_t width, uint32_t bitsPerPixel);
// Bytes of a line in the library's record; 0 when it would not fit 31 bits.
uint32_t RecordLineBytes(uint64_t width, uint32_t bitsPerPixel);

#endif
