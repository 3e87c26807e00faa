// A scanner driver's use of imagenh.dll, as small as it gets: it scales one 8-bit and
// one 24-bit image through a factory object, releases objects both ways (the release
// function and delete), and asks the colour-matching object for its default profile.
// It builds with MSVC and the Windows SDK as it stands, and without the SDK from the
// files in no-sdk/ (build.sh). It prints what it did and exits with 0 when all went
// as the library promises.
#include <windows.h>

#include "imagenh.h"

namespace {

void Print(const char* text) {
    DWORD length = 0;
    while (text[length])
        ++length;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void PrintNumber(ULONG value) {
    char digits[12];
    char* at = digits + sizeof digits - 1;
    *at = '\0';
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    Print(at);
}

// Lines are padded to a multiple of 4 bytes.
ULONG Stride(ULONG width, ULONG bitsPerPixel) {
    return ((bitsPerPixel * width + 31) / 8) & ~3ul;
}

// The driver's image record. The library calls only SetImage, which must copy the
// pixels: the library frees its buffer as soon as SetImage returns.
class ScanImage : public CS_ImageData {
  public:
    ScanImage(ULONG width, ULONG height, ULONG bitsPerPixel) {
        Width = width;
        Height = static_cast<LONG>(height);
        BitsPerPixel = bitsPerPixel;
        BytesPerLine = Stride(width, bitsPerPixel);
        Reserved = 0;
        Data = new BYTE[BytesPerLine * height];
        for (ULONG i = 0; i < BytesPerLine * height; ++i)
            Data[i] = static_cast<BYTE>(i * 7);
    }
    ScanImage(const ScanImage&) = delete;
    ScanImage& operator=(const ScanImage&) = delete;
    ~ScanImage() override { delete[] Data; }

    LONG SetImage(BYTE* pixels, ULONG size, ULONG) override {
        BYTE* copy = new BYTE[size];
        for (ULONG i = 0; i < size; ++i)
            copy[i] = pixels[i];
        delete[] Data;
        Data = copy;
        return 0;
    }
};

bool ScaleTo(CSImageEnhance& enhancer, ULONG bitsPerPixel, ULONG newWidth, ULONG newHeight) {
    ScanImage image(40, 30, bitsPerPixel);
    const bool scaled = enhancer.Scale(&image, newWidth, newHeight) == 0 &&
                        image.Width == newWidth && image.Height == static_cast<LONG>(newHeight) &&
                        image.BytesPerLine == Stride(newWidth, bitsPerPixel);
    Print("scaled ");
    PrintNumber(bitsPerPixel);
    Print("-bit 40 x 30 to ");
    PrintNumber(image.Width);
    Print(" x ");
    PrintNumber(static_cast<ULONG>(image.Height));
    Print(scaled ? ": ok\n" : ": FAILED\n");
    return scaled;
}

} // namespace

int main() {
    bool passed = true;

    CSImageEnhance* enhancer = nullptr;
    CreateImgEnhObj(&enhancer); // always 1; a null object means no memory
    if (!enhancer) {
        Print("CreateImgEnhObj gave no object\n");
        return 1;
    }
    passed = ScaleTo(*enhancer, 8, 25, 45) && passed;
    passed = ScaleTo(*enhancer, 24, 64, 12) && passed;
    DeleteImgEnhObj(enhancer);

    // delete goes through slot 0, the library's deleting destructor, which frees the
    // object on the library's heap.
    CSImageEnhance* another = nullptr;
    CreateImgEnhObj(&another);
    delete another;

    CICMFunction* colour = nullptr;
    CreateICMObj(&colour);
    if (colour) {
        char path[260] = "";
        const LONG result = colour->GetDefaultProfile(path);
        Print("default profile: ");
        Print(path);
        Print("\n");
        passed = result == 0 && path[0] && passed;
        DeleteICMObj(colour);
    } else {
        passed = false;
    }

    Print(passed ? "all done\n" : "something FAILED\n");
    return passed ? 0 : 1;
}
