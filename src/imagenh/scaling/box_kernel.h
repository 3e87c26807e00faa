// Exact integer shrinks of 8-bit samples (n source pixels and m source lines per
// destination pixel), computed straight from the source lines. The engine's plan for
// such sizes averages whole pixels: with the divisors apart, each destination sample is
// (sum over the m lines of (sum of n samples) / n) / m; merged, (sum of all n * m) / (n * m).
#ifndef IMAGENH_SCALING_BOX_KERNEL_H
#define IMAGENH_SCALING_BOX_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "scaling/divisor.h"
#include "win32.h"

// The most 8-bit samples one 16-bit sum holds: 257 * 255 = 65535. It bounds n, m and,
// when merged, n * m, and so the source lines a destination line is made from.
constexpr uint32_t kBoxMostSummed = 257;

struct BoxPlan;
// One destination line from `down` source lines.
using BoxLineFunction = void (*)(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination);

struct BoxPlan {
    int channels;         // 1 or 3
    int across;           // n
    int down;             // m
    bool merged;          // one division by n * m instead of two
    size_t samples;       // destination samples per line
    SmallDivisor first;   // by n, or by n * m when merged
    SmallDivisor second;  // by m when not merged
    BoxLineFunction line; // the form of the processor level when the plan was made
};

// Fills the plan when the sizes are an exact integer shrink whose sums fit in 16 bits.
bool MakeBoxPlan(int channels, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                 int32_t dstHeight, bool merged, BoxPlan* plan);

BoxLineFunction PortableBoxLine();
// Destination samples from .. to - 1 of one line, one by one; the vector form's tail.
void BoxSamples(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination, size_t from,
                size_t to);
// The vector form for this plan, or null when there is none.
BoxLineFunction Avx2BoxLine(const BoxPlan& plan);

#endif
