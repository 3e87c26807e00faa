// Makes the benchmark's pages and the scanner's profiles. The pages are A4 scans at 600
// dpi, uncompressed TIFF: a smooth picture inside paper-white margins with sensor noise
// of about 2 levels (clean.tif), the same with noise of 12 levels (noisy.tif), a 48-bit
// version of the clean page whose noise lies below the 8-bit step (deep.tif), and noise
// in every pixel (noise.tif). The profiles carry the model signature the library looks
// for by default: a matrix/TRC scanner profile (matrix.icc) and a LUT-based one sampled
// from it (lut.icc: curves, a 33-point 16-bit grid to Lab, curves).
// Usage: make_page FOLDER
#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "profile_builder.h"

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

enum class Page { kClean, kNoisy, kDeep, kNoise };

// Roughly normal with a spread of `sigma`: the sum of twelve uniform draws.
double Gaussian(Noise& noise, double sigma) {
    double sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (noise.Next() >> 8) / double(1 << 24);
    return (sum - 6) * sigma;
}

uint16_t Clamp16(double value) {
    return uint16_t(value < 0 ? 0 : value > 65535 ? 65535 : std::lround(value));
}

bool WritePage(const std::string& path, Page page) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    const int bits = page == Page::kDeep ? 16 : 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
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
    std::vector<uint16_t> deep(page == Page::kDeep ? kWidth * 3 : 0);
    const uint32_t inner = kWidth - 2 * kMargin, innerHeight = kHeight - 2 * kMargin;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool paper =
                x < kMargin || x >= kWidth - kMargin || y < kMargin || y >= kHeight - kMargin;
            double rgb[3] = {250, 249, 246};
            if (!paper)
                PictureAt(double(x - kMargin) / inner, double(y - kMargin) / innerHeight, rgb);
            for (int c = 0; c < 3; ++c) {
                switch (page) {
                case Page::kClean:
                    line[x * 3 + c] = Clamp(rgb[c] + noise.Sample());
                    break;
                case Page::kNoisy:
                    line[x * 3 + c] = Clamp(rgb[c] + Gaussian(noise, 12));
                    break;
                case Page::kDeep:
                    deep[x * 3 + c] =
                        Clamp16(257 * (rgb[c] + noise.Sample()) + Gaussian(noise, 100));
                    break;
                case Page::kNoise:
                    line[x * 3 + c] = uint8_t(noise.Next() >> 24);
                    break;
                }
            }
        }
        void* row = page == Page::kDeep ? static_cast<void*>(deep.data()) : line.data();
        if (TIFFWriteScanline(tiff, row, y, 0) < 0) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

// A scanner's own primaries and a gamma of 1.8; its model is "Q5NV", the default model
// signature.
profile_builder::MatrixShaper Scanner() {
    profile_builder::MatrixShaper scanner = {
        {0.3457, 0.3585, 1.0}, {{0.66, 0.32, 1.0}, {0.27, 0.64, 1.0}, {0.15, 0.05, 1.0}}, {1.8}};
    scanner.deviceClass = cmsSigInputClass;
    scanner.model = 0x51354E56;
    return scanner;
}

bool WriteProfile(const std::string& path, cmsHPROFILE profile) {
    bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    return saved;
}

bool WriteProfiles(const std::string& folder) {
    profile_builder::Lut lut;
    lut.model = Scanner();
    lut.headerModel = 0x51354E56;
    lut.gridPoints = 33;
    lut.inputGamma = 1.1; // the sensor's response, straightened before the grid
    lut.description = "imagenh benchmark LUT scanner";
    lut.copyright = "No copyright";
    return WriteProfile(folder + "/matrix.icc", profile_builder::MatrixShaperProfile(Scanner())) &&
           WriteProfile(folder + "/lut.icc", profile_builder::LutProfile(lut));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_page FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::pair<const char*, Page> pages[] = {{"clean", Page::kClean},
                                                  {"noisy", Page::kNoisy},
                                                  {"deep", Page::kDeep},
                                                  {"noise", Page::kNoise}};
    for (const auto& page : pages) {
        if (!WritePage(folder + "/" + page.first + ".tif", page.second)) {
            std::fprintf(stderr, "make_page: cannot write %s.tif\n", page.first);
            return 1;
        }
    }
    if (!WriteProfiles(folder)) {
        std::fprintf(stderr, "make_page: cannot write the profiles\n");
        return 1;
    }
    return 0;
}
