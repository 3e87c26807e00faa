#include "color/tetrahedral_grid.h"

namespace platform {

bool TetrahedralGrid::Matches(const cmsInterpParams* grid) {
    if (!grid || grid->nInputs != 3 || grid->nOutputs != 3 || !grid->Table ||
        !grid->Interpolation.Lerp16)
        return false;
    TetrahedralGrid ours(grid);
    // Every ordering of the fractions, ties, the ends of the domain and values on and
    // beside the nodes, from a fixed sequence.
    uint32_t state = 0x2545F491u;
    WORD in[3] = {0x8000, 0x8000, 0x8000};
    for (int i = 0; i < 1 << 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            uint32_t pick = state >> 8;
            switch (pick & 3) {
            case 0:
                in[c] = static_cast<WORD>(pick >> 8);
                break;
            case 1: // a node, or one beside it
                in[c] = static_cast<WORD>((pick >> 8) % (grid->Domain[c] + 1) * 0xFFFF /
                                              grid->Domain[c] +
                                          ((pick >> 4) & 3) - 1);
                break;
            case 2:
                in[c] = (pick & 16) ? 0xFFFF : 0;
                break;
            default:
                in[c] = in[(c + 2) % 3]; // a tie with the channel before
                break;
            }
        }
        WORD theirs[3], mine[3];
        grid->Interpolation.Lerp16(in, theirs, grid);
        ours.Interpolate(in, mine);
        for (int c = 0; c < 3; ++c)
            if (theirs[c] != mine[c])
                return false;
    }
    return true;
}

} // namespace platform
