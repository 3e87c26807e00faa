// libvips: box shrink to shrink, linear resize to grow; one worker thread, no cache.
#include <vips/vips.h>

#include <cstring>

#include "contender.h"
#include "timer.h"

namespace {

class Vips : public Contender {
  public:
    Vips() {
        vips_init("imagenh-peers");
        vips_concurrency_set(1);
        // With the operation cache on, repeated runs on the same input could be answered from the
        // cache instead of computed.
        vips_cache_set_max(0);
    }
    std::string Name() const override { return "libvips"; }
    bool Applies(const Workload& w) const override { return w.bitsPerPixel != 1; }
    double RunMs(const Workload& w, const SourceImage& padded) override {
        // Packing happens before the timer starts, so its cost is not charged to libvips.
        const SourceImage& source = Packed(w, padded);
        VipsBandFormat format = w.bitsPerPixel == 48 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        bool ok = false;
        double ms = TimeMs([&] {
            // The image refers to the caller's pixels without copying them, so source has to
            // outlive it; it is released before the timed part ends.
            VipsImage* in =
                vips_image_new_from_memory(source.pixels.data(), source.pixels.size(), w.srcWidth,
                                           w.srcHeight, w.Channels(), format);
            VipsImage* out = nullptr;
            int failed;
            // The two calls take opposite factors: shrink wants source over destination (5100 /
            // 2550 = 2), resize wants destination over source (3400 / 2550 = 1.33).
            if (w.Shrinks())
                failed = vips_shrink(in, &out, double(w.srcWidth) / w.dstWidth,
                                     double(w.srcHeight) / w.dstHeight, nullptr);
            else
                failed = vips_resize(in, &out, double(w.dstWidth) / w.srcWidth, "vscale",
                                     double(w.dstHeight) / w.srcHeight, "kernel",
                                     VIPS_KERNEL_LINEAR, nullptr);
            if (!failed) {
                size_t size = 0;
                // libvips evaluates lazily, so the pixels are computed here; timing only the calls
                // above would measure little more than building the pipeline.
                void* pixels = vips_image_write_to_memory(out, &size);
                ok = pixels != nullptr;
                g_free(pixels);
                g_object_unref(out);
            }
            g_object_unref(in);
        });
        return ok ? ms : -1;
    }

  private:
    // vips takes tightly packed lines only; the packed copy is made once per workload.
    const SourceImage& Packed(const Workload& w, const SourceImage& padded) {
        // W2 has 7650 packed bytes per line but a stride of 7652, so it needs the copy; W1 has
        // 15300 for both and is used as it is.
        size_t line = w.PackedLine(w.srcWidth);
        if (line == padded.stride)
            return padded;
        // Only line length and total size are compared, not content. Workloads that agree in both
        // must therefore hold the same bytes, as MakeSource gives for equal width, height and
        // depth.
        if (packed_.stride != line || packed_.pixels.size() != line * w.srcHeight) {
            packed_.stride = line;
            packed_.pixels.resize(line * w.srcHeight);
            for (int y = 0; y < w.srcHeight; ++y)
                std::memcpy(&packed_.pixels[line * y], &padded.pixels[padded.stride * y], line);
        }
        return packed_;
    }

    SourceImage packed_;
};

} // namespace

std::unique_ptr<Contender> MakeVips() {
    return std::make_unique<Vips>();
}
