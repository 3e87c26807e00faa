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

    void Interpolate(const WORD in[3], WORD out[3]) const {
        uint32_t base = 0, edge[3];
        int32_t rest[3];
        for (int c = 0; c < 3; ++c) {
            uint32_t scaled = uint32_t(in[c]) * domain_[c];
            uint32_t fixed = scaled + (scaled + 0x7FFF) / 0xFFFF;
            base += (fixed >> 16) * stride_[c];
            rest[c] = int32_t(fixed & 0xFFFF);
            // At the top of the domain there is no next node: the edge is the node itself.
            edge[c] = in[c] == 0xFFFF ? 0 : stride_[c];
        }
        // The axes by falling fraction; on a tie the earlier axis first.
        int first = 0, second = 1, third = 2;
        if (rest[second] > rest[first])
            Swap(first, second);
        if (rest[third] > rest[second]) {
            Swap(second, third);
            if (rest[second] > rest[first])
                Swap(first, second);
        }
        const WORD* origin = table_ + base;
        uint32_t one = edge[first], two = one + edge[second], three = two + edge[third];
        for (int o = 0; o < 3; ++o) {
            int32_t c0 = origin[o], c1 = origin[one + o], c2 = origin[two + o],
                    c3 = origin[three + o];
            uint32_t sum = uint32_t(c1 - c0) * uint32_t(rest[first]) +
                           uint32_t(c2 - c1) * uint32_t(rest[second]) +
                           uint32_t(c3 - c2) * uint32_t(rest[third]) + 0x8001u;
            sum += uint32_t(static_cast<int32_t>(sum) >> 16);
            out[o] = static_cast<WORD>(uint32_t(c0) + uint32_t(static_cast<int32_t>(sum) >> 16));
        }
    }

  private:
    static void Swap(int& a, int& b) {
        int t = a;
        a = b;
        b = t;
    }

    const WORD* table_ = nullptr;
    uint32_t domain_[3] = {}, stride_[3] = {};
};

} // namespace platform

#endif
