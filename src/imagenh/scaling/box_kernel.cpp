/*
 * Averages blocks of source samples into one destination line for exact integer shrinks.
 * MakeBoxPlan checks the ratios, prepares the divisors and picks the line function, which callers
 * then reach through the plan. BoxSamples does the portable work for a range of samples, and
 * BoxLine runs it over the whole line.
 */
#include "scaling/box_kernel.h"

#include "scaling/kernel_level.h"

namespace {

void BoxLine(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination) {
    BoxSamples(plan, lines, destination, 0, plan.samples);
}

} // namespace

void BoxSamples(const BoxPlan& plan, const BYTE* const* lines, BYTE* destination, size_t from,
                size_t to) {
    const size_t channels = static_cast<size_t>(plan.channels);
    const size_t step = static_cast<size_t>(plan.across) * channels; // source bytes per pixel
    const SmallDivisor last = plan.merged ? plan.first : plan.second;
    // With 3 channels and across 2, step is 6, so from = 4 starts at 1 * 6 + 1 = 7.
    size_t first = (from / channels) * step + from % channels; // first source sample of `from`
    size_t channel = from % channels;
    for (size_t k = from; k < to; ++k) {
        uint32_t total = 0;
        for (int y = 0; y < plan.down; ++y) {
            uint32_t sum = 0;
            for (size_t x = first; x < first + step; x += channels)
                sum += lines[y][x];
            total += plan.merged ? sum : DivideSmall(sum, plan.first);
        }
        destination[k] = static_cast<BYTE>(DivideSmall(total, last));
        // The next sample: the next channel of this pixel, or the first of the next one.
        if (++channel == channels) {
            channel = 0;
            // From the last channel, go back channels - 1 and on by step: 2 becomes 6 with those
            // numbers.
            first += step - channels + 1;
        } else {
            ++first;
        }
    }
}

bool MakeBoxPlan(int channels, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                 int32_t dstHeight, bool merged, BoxPlan* plan) {
    if (dstWidth >= srcWidth || dstHeight >= srcHeight || srcWidth % dstWidth ||
        srcHeight % dstHeight)
        return false;
    const uint32_t across = static_cast<uint32_t>(srcWidth / dstWidth);
    const uint32_t down = static_cast<uint32_t>(srcHeight / dstHeight);
    // Bounding each ratio first keeps the product from wrapping; 16 by 17 passes unmerged, but
    // merged its 272 samples are refused.
    if (across > kBoxMostSummed || down > kBoxMostSummed ||
        (merged && across * down > kBoxMostSummed))
        return false; // the 16-bit sums would overflow
    plan->channels = channels;
    plan->across = static_cast<int>(across);
    plan->down = static_cast<int>(down);
    plan->merged = merged;
    plan->samples = static_cast<size_t>(dstWidth) * static_cast<size_t>(channels);
    // Unmerged, each line adds a quotient of at most 255, so the second divisor covers 255 * down.
    const bool divisors = merged
                              ? MakeSmallDivisor(across * down, 255 * across * down, &plan->first)
                              : MakeSmallDivisor(across, 255 * across, &plan->first) &&
                                    MakeSmallDivisor(down, 255 * down, &plan->second);
    // The plan is already partly written, so its contents count only after true.
    if (!divisors)
        return false;
    const BoxLineFunction vector =
        ActiveKernelLevel() == KernelLevel::Avx2 ? Avx2BoxLine(*plan) : nullptr;
    plan->line = vector ? vector : BoxLine;
    return true;
}

BoxLineFunction PortableBoxLine() {
    return BoxLine;
}
