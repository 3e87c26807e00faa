// Our Scale, called as a driver calls it: through the public header, with a record
// whose SetImage copies the result into the driver's own (reused) storage.
#include <cstring>
#include <vector>

#include "contender.h"
#include "imagenh.h"
#include "timer.h"

namespace {

class DriverImage : public CS_ImageData {
  public:
    LONG SetImage(BYTE* pixels, ULONG size, ULONG) override {
        // The store only grows, so once it has held the largest result, later runs copy without
        // allocating.
        if (store.size() < size)
            store.resize(size);
        std::memcpy(store.data(), pixels, size);
        // From here the record points at the result, no longer at the source, which is why RunMs
        // sets Data again before each run.
        Data = store.data();
        return 0;
    }
    std::vector<BYTE> store;
};

class OurScale : public Contender {
  public:
    OurScale() { CreateImgEnhObj(&enhance_); }
    ~OurScale() override { DeleteImgEnhObj(enhance_); }
    std::string Name() const override { return "ours"; }
    // Without an enhancer object the contender counts as not applying, so its cells show a dash
    // and RunMs is not called.
    bool Applies(const Workload&) const override { return enhance_ != nullptr; }
    double RunMs(const Workload& w, const SourceImage& source) override {
        image_.Width = w.srcWidth;
        image_.Height = w.srcHeight;
        image_.BitsPerPixel = w.bitsPerPixel;
        image_.BytesPerLine = static_cast<ULONG>(source.stride);
        image_.Data = const_cast<BYTE*>(source.pixels.data());
        // Starts as a failure; only a 0 returned by Scale lets the time count.
        LONG result = 1;
        double ms = TimeMs([&] { result = enhance_->Scale(&image_, w.dstWidth, w.dstHeight); });
        return result == 0 ? ms : -1;
    }

  private:
    CSImageEnhance* enhance_ = nullptr;
    DriverImage image_;
};

} // namespace

std::unique_ptr<Contender> MakeOurScale() {
    return std::make_unique<OurScale>();
}
