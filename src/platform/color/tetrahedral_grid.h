// A grid of 16-bit samples with three inputs and three outputs, interpolated on 16-bit
// colours in LittleCMS's 16-bit tetrahedral arithmetic: each input scaled to 16.16 fixed
// point over the grid's domain, the cube's corners walked from its origin along the axes
// in the order of their fractions, each edge's difference weighted by its axis's
// fraction, and the sum rounded by adding 0x8001 and a sixteenth of itself. Integer sums
// wrap as LittleCMS's int arithmetic does on this machine.
#ifndef IMAGENH_PLATFORM_TETRAHEDRAL_GRID_H
#define IMAGENH_PLATFORM_TETRAHEDRAL_GRID_H

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cstdint>

#include "win32.h"

namespace platform {

class TetrahedralGrid {
  public:
    // Whether the grid is one this interpolates as LittleCMS does: three inputs and
    // outputs, and its own interpolation giving the same words on a spread of colours
    // (the corners, the faces and points between the nodes).
    static bool Matches(const cmsInterpParams* grid);

    explicit TetrahedralGrid(const cmsInterpParams* grid = nullptr) {
        if (!grid)
            return;
        table_ = static_cast<const WORD*>(grid->Table);
        for (int c = 0; c < 3; ++c) {
            domain_[c] = grid->Domain[c];
            // The first input strides over the most nodes, the last over one.
            stride_[c] = grid->opta[2 - c];
        }
    }

    // A channel's part of the cube a colour falls in: its share of the index of the
    // cube's origin, and its axis as its fraction above the stride to its next node, so
    // that ordering the axes orders the fractions.
    struct Axis {
        uint32_t base = 0;
        uint64_t axis = 0;
    };

    Axis AxisOf(int channel, WORD in) const {
        uint32_t scaled = uint32_t(in) * domain_[channel];
        uint32_t fixed = scaled + (scaled + 0x7FFF) / 0xFFFF;
        // At the top of the domain there is no next node: the edge is the node itself.
        uint32_t edge = in == 0xFFFF ? 0 : stride_[channel];
        return {(fixed >> 16) * stride_[channel], uint64_t(fixed & 0xFFFF) << 32 | edge};
    }

    void Interpolate(const WORD in[3], WORD out[3]) const {
        const Axis axes[3] = {AxisOf(0, in[0]), AxisOf(1, in[1]), AxisOf(2, in[2])};
        Interpolate(axes, out);
    }

    void Interpolate(const Axis axes[3], WORD out[3]) const {
        uint32_t base = axes[0].base + axes[1].base + axes[2].base;
        uint64_t axis[3] = {axes[0].axis, axes[1].axis, axes[2].axis};
        // Largest fraction first, without branches, which colours would mislead. Equal
        // fractions may go in either order: the sum over the edges is the same.
        Order(axis[0], axis[1]);
        Order(axis[1], axis[2]);
        Order(axis[0], axis[1]);
        const WORD* origin = table_ + base;
        uint32_t one = uint32_t(axis[0]), two = one + uint32_t(axis[1]),
                 three = two + uint32_t(axis[2]);
        uint32_t first = uint32_t(axis[0] >> 32), second = uint32_t(axis[1] >> 32),
                 third = uint32_t(axis[2] >> 32);
        for (int o = 0; o < 3; ++o) {
            uint32_t c0 = origin[o], c1 = origin[one + o], c2 = origin[two + o],
                     c3 = origin[three + o];
            uint32_t sum = (c1 - c0) * first + (c2 - c1) * second + (c3 - c2) * third + 0x8001u;
            sum += uint32_t(static_cast<int32_t>(sum) >> 16);
            out[o] = static_cast<WORD>(c0 + uint32_t(static_cast<int32_t>(sum) >> 16));
        }
    }

  private:
    static void Order(uint64_t& high, uint64_t& low) {
        uint64_t larger = high > low ? high : low, smaller = high > low ? low : high;
        high = larger;
        low = smaller;
    }

    const WORD* table_ = nullptr;
    uint32_t domain_[3] = {}, stride_[3] = {};
};

} // namespace platform

#endif
