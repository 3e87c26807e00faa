// Scale over sizes, depths and pixels drawn from the input, against the plain reference:
// every byte handed to SetImage, padding included, and the record's new geometry.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imagenh.h"
#include "recording_image.h"
#include "reference_scale.h"

namespace {

// Reads the input front to back; past its end every read is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }
    bool Empty() const { return position_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Wide enough for every line path and shortcut, small enough for the reference's pace.
constexpr uint32_t kMostPixels = 320;
constexpr uint32_t kMostLines = 48;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t depths[] = {1, 8, 16, 24, 48};
    Input input(data, size);
    const uint32_t bitsPerPixel = depths[input.Byte() % 5];
    const uint32_t width = 1 + input.Word() % kMostPixels;
    const uint32_t height = 1 + input.Byte() % kMostLines;
    const uint32_t newWidth = 1 + input.Word() % kMostPixels;
    const uint32_t newHeight = 1 + input.Byte() % kMostLines;

    // The rest of the input, repeated, gives the pixels; padding stays as it comes.
    std::vector<uint8_t> pixels(size_t{RecordingImage::Stride(width, bitsPerPixel)} * height);
    std::vector<uint8_t> pattern;
    while (!input.Empty())
        pattern.push_back(static_cast<uint8_t>(input.Byte()));
    for (size_t k = 0; k < pixels.size() && !pattern.empty(); ++k)
        pixels[k] = pattern[k % pattern.size()];

    const std::vector<uint8_t> expected =
        ReferenceScale(pixels, width, height, bitsPerPixel, newWidth, newHeight);
    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    if (!scaler)
        std::abort();
    RecordingImage record(width, static_cast<LONG>(height), bitsPerPixel, pixels);
    const ULONG reserved = record.Reserved;
    const LONG result = scaler->Scale(&record, newWidth, newHeight);
    DeleteImgEnhObj(scaler);
    if (result != 0 || record.calls.size() != 1 || record.storage != expected)
        std::abort();
    if (record.Width != newWidth || record.Height != static_cast<LONG>(newHeight) ||
        record.BytesPerLine != RecordingImage::Stride(newWidth, bitsPerPixel) ||
        record.BitsPerPixel != bitsPerPixel || record.Reserved != reserved)
        std::abort();
    return 0;
}
