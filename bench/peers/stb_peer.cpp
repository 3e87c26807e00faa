// stb_image_resize: box filter to shrink, triangle (bilinear) to grow.
#include <stb/stb_image_resize.h>

#include <vector>

#include "contender.h"
#include "timer.h"

namespace {

class Stb : public Contender {
  public:
    std::string Name() const override { return "stb"; }
    bool Applies(const Workload& w) const override { return w.bitsPerPixel != 1; }
    double RunMs(const Workload& w, const SourceImage& source) override {
        stbir_filter filter = w.Shrinks() ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
        // The destination uses packed lines, while the source is passed with its own padded
        // stride; stb takes both strides in bytes, also for 16-bit samples.
        int outStride = static_cast<int>(w.PackedLine(w.dstWidth));
        int ok = 0;
        double ms = TimeMs([&] {
            // Allocated inside the timed part, so a new result per run is part of the cost,
            // including the vector's zeroing.
            std::vector<uint8_t> dst(static_cast<size_t>(outStride) * w.dstHeight);
            // 48-bit pixels are three 16-bit channels and need the uint16 call. Both calls name no
            // alpha channel and a linear colour space, so samples are filtered as stored, without
            // an sRGB conversion that would add work.
            if (w.bitsPerPixel == 48)
                ok = stbir_resize_uint16_generic(
                    reinterpret_cast<const stbir_uint16*>(source.pixels.data()), w.srcWidth,
                    w.srcHeight, static_cast<int>(source.stride),
                    reinterpret_cast<stbir_uint16*>(dst.data()), w.dstWidth, w.dstHeight, outStride,
                    3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, filter,
                    STBIR_COLORSPACE_LINEAR, nullptr);
            else
                ok = stbir_resize_uint8_generic(source.pixels.data(), w.srcWidth, w.srcHeight,
                                                static_cast<int>(source.stride), dst.data(),
                                                w.dstWidth, w.dstHeight, outStride, w.Channels(),
                                                STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                                filter, STBIR_COLORSPACE_LINEAR, nullptr);
        });
        // stb returns 0 on failure, which turns the time into the failure value.
        return ok ? ms : -1;
    }
};

} // namespace

std::unique_ptr<Contender> MakeStb() {
    return std::make_unique<Stb>();
}
