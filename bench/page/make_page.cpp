// Makes the benchmark's page and the scanner's profile: an A4 scan at 600 dpi, 24-bit RGB,
// uncompressed TIFF; a smooth picture with sensor noise inside paper-white margins. The
// profile is a matrix/TRC scanner profile carrying the model signature the library looks
// for by default.
// Usage: make_page PAGE.tif PROFILE.icc
#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const uint32_t kWidth = 4960, kHeight = 7016; // 210 x 297 mm at 600 dpi
const uint32_t kMargin = 300;                 // about 12.7 mm of paper on every side

// A small, fixed random source: the same page on every run.
struct Noise {
    uint64_t state = 0x9E3779B97F4A7C15u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state);
    }
    // Roughly normal, about 2 levels either way and at most 6: four uniform draws summed.
    int Sample() {
        int sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += int(Next() % 7);
        return (sum - 12) / 2;
    }
};

uint8_t Clamp(double value) {
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

// A photograph-like field: broad gradients and a few soft blobs of colour.
void PictureAt(double x, double y, double rgb[3]) {
    const double pi = 3.14159265358979;
    double sky = 0.5 + 0.5 * std::cos(pi * y);
    double hill = 0.5 + 0.5 * std::sin(2.1 * pi * x + 1.3 * pi * y);
    double blob = std::exp(-((x - 0.35) * (x - 0.35) + (y - 0.6) * (y - 0.6)) * 18);
    double glow = std::exp(-((x - 0.75) * (x - 0.75) + (y - 0.3) * (y - 0.3)) * 30);
    rgb[0] = 40 + 150 * hill * (1 - sky) + 190 * blob + 60 * glow;
    rgb[1] = 60 + 120 * sky + 80 * hill * y + 40 * blob;
    rgb[2] = 90 + 140 * sky * (1 - x) + 110 * glow;
}

bool WritePage(const char* path) {
    TIFF* tiff = TIFFOpen(path, "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 600.0f);
    Noise noise;
    std::vector<uint8_t> line(kWidth * 3);
    const uint32_t inner = kWidth - 2 * kMargin, innerHeight = kHeight - 2 * kMargin;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool paper =
                x < kMargin || x >= kWidth - kMargin || y < kMargin || y >= kHeight - kMargin;
            double rgb[3] = {250, 249, 246};
            if (!paper)
                PictureAt(double(x - kMargin) / inner, double(y - kMargin) / innerHeight, rgb);
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] = Clamp(rgb[c] + noise.Sample());
        }
        if (TIFFWriteScanline(tiff, line.data(), y, 0) < 0) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

// A scanner's own primaries and a gamma of 1.8, as a matrix/TRC profile; its model is
// "Q5NV", the default model signature.
bool WriteProfile(const char* path) {
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.66, 0.32, 1.0}, {0.27, 0.64, 1.0}, {0.15, 0.05, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile)
        return false;
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetHeaderModel(profile, 0x51354E56);
    bool saved = cmsSaveProfileToFile(profile, path);
    cmsCloseProfile(profile);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_page PAGE.tif PROFILE.icc\n");
        return 2;
    }
    if (!WritePage(argv[1]) || !WriteProfile(argv[2])) {
        std::fprintf(stderr, "make_page: cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
