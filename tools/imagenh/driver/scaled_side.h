// The size a side takes when scaled by a factor, as `--dpi` scales it; the SANE backend
// uses the same rounding so that its pages equal the tool's.
#ifndef IMAGENH_TOOL_SCALED_SIDE_H
#define IMAGENH_TOOL_SCALED_SIDE_H

#include <cmath>
#include <cstdint>

// Rounded, and never 0; false when the result leaves 31 bits.
inline bool ScaledSide(uint32_t side, double factor, uint32_t& result) {
    double value = std::floor(side * factor + 0.5);
    if (!(value < 2147483648.0))
        return false;
    result = value < 1 ? 1 : uint32_t(value);
    return true;
}

#endif
