#include "scaling/scale_shortcuts.h"

#include <cstring>
#include <memory>
#include <new>

#include "scaling/box_kernel.h"
#include "scaling/mono_line.h"

namespace {

// The box path for 1-bit images expands this many source lines at most at once.
constexpr int kMonoBoxLines = 16;

void CopyLines(const Resampler* plan, const ScaleLines& l) {
    const size_t width = static_cast<size_t>(plan->DstWidth);
    const size_t bits = width * l.bitsPerPixel;
    const size_t whole = bits / 8;
    for (size_t y = 0; y < static_cast<size_t>(plan->DstHeight); ++y) {
        const BYTE* from = l.source + y * l.sourceStride;
        BYTE* to = l.output + y * l.newStride;
        std::memcpy(to, from, whole);
        std::memset(to + whole, 0, l.newStride - whole);
        if (bits % 8) // the pixels of a 1-bit line's last byte, its other bits cleared
            to[whole] = static_cast<BYTE>(from[whole] & (0xFF00 >> (bits % 8)));
    }
}

void BoxLines(const BoxPlan& box, const Resampler* plan, const ScaleLines& l) {
    const BoxLineFunction line = ActiveBoxLine(box);
    const BYTE* rows[257];
    const size_t pixelBytes = box.samples;
    for (size_t y = 0; y < static_cast<size_t>(plan->DstHeight); ++y) {
        for (int r = 0; r < box.down; ++r)
            rows[r] = l.source + (y * box.down + r) * l.sourceStride;
        BYTE* to = l.output + y * l.newStride;
        line(box, rows, to);
        std::memset(to + pixelBytes, 0, l.newStride - pixelBytes);
    }
}

Shortcut MonoBoxLines(const BoxPlan& box, const Resampler* plan, const ScaleLines& l) {
    // Each expanded line holds 8 * sourceStride samples; the last slot takes the result.
    const size_t lineBytes = 8 * l.sourceStride + 64;
    const size_t slots = static_cast<size_t>(box.down) + 1;
    std::unique_ptr<BYTE[]> expanded(new (std::nothrow) BYTE[lineBytes * slots]);
    if (!expanded)
        return Shortcut::NoMemory;
    const BYTE* rows[kMonoBoxLines];
    BYTE* grey = expanded.get() + lineBytes * box.down;
    for (size_t y = 0; y < static_cast<size_t>(plan->DstHeight); ++y) {
        for (int r = 0; r < box.down; ++r) {
            BYTE* slot = expanded.get() + lineBytes * r;
            ExpandMonoLine(l.source + (y * box.down + r) * l.sourceStride, slot,
                           static_cast<ULONG>(l.sourceStride));
            rows[r] = slot;
        }
        ActiveBoxLine(box)(box, rows, grey);
        PackMonoLine(grey, l.output + y * l.newStride, box.samples, l.newStride);
    }
    return Shortcut::Done;
}

} // namespace

Shortcut ScaleByShortcut(const Resampler* plan, const ScaleLines& l) {
    if (plan->DstWidth == plan->SrcWidth && plan->DstHeight == plan->SrcHeight) {
        CopyLines(plan, l);
        return Shortcut::Done;
    }
    if (plan->PixelBits != 8 && plan->PixelBits != 24)
        return Shortcut::NotTaken;
    BoxPlan box;
    const int channels = plan->PixelBits == 24 ? 3 : 1;
    // Both axes shrink, so the merge rule applied exactly when HorzFactor became 1.
    if (!MakeBoxPlan(channels, plan->SrcWidth, plan->SrcHeight, plan->DstWidth, plan->DstHeight,
                     plan->HorzFactor == 1, &box))
        return Shortcut::NotTaken;
    if (l.bitsPerPixel != 1) {
        BoxLines(box, plan, l);
        return Shortcut::Done;
    }
    if (box.across * box.down > kMonoBoxLines)
        return Shortcut::NotTaken;
    return MonoBoxLines(box, plan, l);
}
