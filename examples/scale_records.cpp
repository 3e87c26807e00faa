// A minimal driver: builds against the installed imagenh header and library only
// (c++ -std=c++17 scale_records.cpp $(pkg-config --cflags --libs imagenh)), creates a
// scaling object, scales a record of each pixel format and releases the object.
#include <imagenh.h>

#include <cstdio>
#include <cstring>
#include <vector>

// The driver's image record: owns its lines, each padded to a multiple of 4 bytes.
class Record : public CS_ImageData {
  public:
    Record(ULONG width, LONG height, ULONG bitsPerPixel) {
        Width = width;
        Height = height;
        BitsPerPixel = bitsPerPixel;
        BytesPerLine = Stride(width, bitsPerPixel);
        Reserved = 0;
        pixels_.assign(size_t(BytesPerLine) * height, 0x5a);
        Data = pixels_.data();
    }
    LONG SetImage(BYTE* pixels, ULONG size, ULONG) override {
        pixels_.assign(pixels, pixels + size); // the library frees its buffer after this call
        Data = pixels_.data();
        return 0;
    }
    static ULONG Stride(ULONG width, ULONG bitsPerPixel) {
        return (width * bitsPerPixel + 31) / 32 * 4;
    }
    size_t Size() const { return pixels_.size(); }

  private:
    std::vector<BYTE> pixels_;
};

int main() {
    CSImageEnhance* enhance = nullptr;
    CreateImgEnhObj(&enhance);
    if (!enhance) {
        std::fprintf(stderr, "CreateImgEnhObj gave no object\n");
        return 1;
    }
    int failures = 0;
    for (ULONG bits : {1u, 8u, 16u, 24u, 48u}) {
        Record record(101, 57, bits);
        LONG result = enhance->Scale(&record, 50, 80);
        bool ok = result == 0 && record.Width == 50 && record.Height == 80 &&
                  record.BytesPerLine == Record::Stride(50, bits) &&
                  record.Size() == size_t(record.BytesPerLine) * 80;
        std::printf("%2u bits per pixel: 101x57 -> %ux%d, %s\n", unsigned(bits),
                    unsigned(record.Width), int(record.Height), ok ? "ok" : "FAILED");
        failures += !ok;
    }
    DeleteImgEnhObj(enhance);
    return failures == 0 ? 0 : 1;
}
