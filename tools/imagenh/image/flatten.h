// Pixels with an alpha sample composited over white, for --flatten.
#ifndef IMAGENH_TOOL_FLATTEN_H
#define IMAGENH_TOOL_FLATTEN_H

#include <cstdint>

// `source` holds `width` pixels of `colours` samples (1 grey, 3 RGB) and one alpha sample,
// each of `bits` (8, or 16 in host order); `target` gets the colour samples alone. Alpha is
// unassociated (colours as they are) unless `premultiplied`. Rounds to nearest:
// out = (v * a + max * (max - a) + max / 2) / max, or v + max - a when premultiplied.
void FlattenLine(const uint8_t* source, uint8_t* target, uint32_t width, unsigned colours,
                 unsigned bits, bool premultiplied);

#endif
