#include "tiff_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "flatten.h"

namespace {

std::string Described(uint16_t samples, uint16_t bits, uint16_t photometric) {
    return std::to_string(samples) + " samples of " + std::to_string(bits) + " bits, photometric " +
           std::to_string(photometric);
}

// A palette is grey when every entry has equal red, green and blue; old writers store
// 8-bit entries in the 16-bit table, which is then used as it is.
struct Palette {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    uint32_t size = 0;
    bool grey = true;
    bool small = false;

    uint8_t Eight(uint16_t value) const {
        return uint8_t(small ? value : (value * 255u + 32767u) / 65535u);
    }
};

bool ReadPalette(TIFF* tiff, uint16_t bits, Palette& palette) {
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &palette.red, &palette.green, &palette.blue))
        return false;
    palette.size = 1u << bits;
    bool small = true;
    for (uint32_t i = 0; i < palette.size; ++i) {
        palette.grey =
            palette.grey && palette.red[i] == palette.green[i] && palette.red[i] == palette.blue[i];
        small = small && palette.red[i] < 256 && palette.green[i] < 256 && palette.blue[i] < 256;
    }
    palette.small = small;
    return true;
}

uint32_t SampleAt(const uint8_t* line, uint32_t index, unsigned bits) {
    uint64_t bit = uint64_t(index) * bits;
    return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

void ConvertLine(const TiffLayout& layout, const Palette& palette, const uint8_t* raw,
                 size_t planeBytes, Page& page, uint32_t y) {
    uint8_t* line = page.Line(y);
    switch (layout.kind) {
    case TiffLayout::Kind::Planar: {
        size_t sampleBytes = layout.bits / 8;
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                std::memcpy(line + (size_t(x) * 3 + c) * sampleBytes,
                            raw + c * planeBytes + size_t(x) * sampleBytes, sampleBytes);
        break;
    }
    case TiffLayout::Kind::Palette:
        for (uint32_t x = 0; x < page.width; ++x) {
            uint32_t index = SampleAt(raw, x, layout.bits);
            if (palette.grey) {
                line[x] = palette.Eight(palette.red[index]);
            } else {
                line[3 * x] = palette.Eight(palette.red[index]);
                line[3 * x + 1] = palette.Eight(palette.green[index]);
                line[3 * x + 2] = palette.Eight(palette.blue[index]);
            }
        }
        break;
    case TiffLayout::Kind::PackedGrey: {
        uint32_t most = (1u << layout.bits) - 1;
        for (uint32_t x = 0; x < page.width; ++x) {
            uint32_t value = SampleAt(raw, x, layout.bits) * 255 / most;
            line[x] = uint8_t(layout.photometric == PHOTOMETRIC_MINISWHITE ? 255 - value : value);
        }
        break;
    }
    case TiffLayout::Kind::Alpha:
        FlattenLine(raw, line, page.width, layout.samples - 1u, layout.bits, layout.premultiplied);
        break;
    case TiffLayout::Kind::Direct:
    case TiffLayout::Kind::YCbCr:
        break;
    }
}

// libtiff converts YCbCr, subsampled or not, through its RGBA reader; the file's own
// orientation is asked for, so that the pixels stay as stored, as on every other page.
bool ReadYCbCr(TIFF* tiff, Page& page, std::string& why) {
    char message[1024] = "";
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFRGBAImageOK(tiff, message)) {
        why = std::string("unsupported YCbCr TIFF: ") + message;
        return false;
    }
    std::string ignored;
    if (!PageSizeAcceptable(page.width, page.height, 32, ignored)) {
        why = "the image is too large to convert from YCbCr";
        return false;
    }
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow)
                                           uint32_t[size_t(page.width) * page.height]);
    if (!raster) {
        why = "not enough memory to convert the image from YCbCr";
        return false;
    }
    if (!TIFFReadRGBAImageOriented(tiff, page.width, page.height, raster.get(), orientation, 0))
        return false;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint32_t* source = raster.get() + size_t(y) * page.width;
        uint8_t* line = page.Line(y);
        for (uint32_t x = 0; x < page.width; ++x) {
            line[3 * x] = uint8_t(TIFFGetR(source[x]));
            line[3 * x + 1] = uint8_t(TIFFGetG(source[x]));
            line[3 * x + 2] = uint8_t(TIFFGetB(source[x]));
        }
    }
    return true;
}

// Strip by strip, each of the three planes' strips for the same lines in turn: reading
// line by line would go back to the start of a compressed strip for every plane.
bool ReadPlanar(TIFF* tiff, const TiffLayout& layout, Page& page, const Progress& progress,
                std::string& why) {
    uint32_t rowsPerStrip = page.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(std::max(rowsPerStrip, 1u), page.height);
    uint32_t stripsPerPlane = (page.height + rowsPerStrip - 1) / rowsPerStrip;
    uint64_t lineBytes = uint64_t(page.width) * layout.bits / 8;
    uint64_t stripBytes = lineBytes * rowsPerStrip;
    if (TIFFNumberOfStrips(tiff) != 3 * stripsPerPlane || TIFFScanlineSize64(tiff) != lineBytes ||
        stripBytes > (uint64_t(1) << 31)) {
        why = "corrupt TIFF: bad strips for separate planes";
        return false;
    }
    std::unique_ptr<uint8_t[]> strips(new (std::nothrow) uint8_t[stripBytes * 3]);
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[lineBytes * 3]);
    if (!strips || !line) {
        why = "not enough memory for the strips of the planes";
        return false;
    }
    Palette none;
    for (uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
        uint32_t first = strip * rowsPerStrip;
        uint32_t rows = std::min(rowsPerStrip, page.height - first);
        for (uint32_t plane = 0; plane < 3; ++plane)
            if (TIFFReadEncodedStrip(tiff, plane * stripsPerPlane + strip,
                                     strips.get() + plane * stripBytes,
                                     tmsize_t(lineBytes * rows)) < 0)
                return false;
        for (uint32_t row = 0; row < rows; ++row) {
            for (uint32_t plane = 0; plane < 3; ++plane)
                std::memcpy(line.get() + plane * lineBytes,
                            strips.get() + plane * stripBytes + row * lineBytes, lineBytes);
            ConvertLine(layout, none, line.get(), lineBytes, page, first + row);
        }
        progress(double(first + rows) / page.height);
    }
    return true;
}

// The fields of a directory that decide its layout, with TIFF's defaults.
struct LayoutFields {
    uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0, compression = COMPRESSION_NONE;
    uint16_t* extraTypes = nullptr;
};

void ReadLayoutFields(TIFF* tiff, TiffLayout& layout, LayoutFields& fields) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &fields.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &fields.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &fields.extraCount, &fields.extraTypes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &fields.compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // libtiff's JPEG codec converts YCbCr to RGB itself.
    if (layout.photometric == PHOTOMETRIC_YCBCR && fields.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        layout.photometric = PHOTOMETRIC_RGB;
    }
    layout.storedBitsPerPixel = uint64_t(layout.bits) * layout.samples;
}

bool IsGreyish(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// One alpha sample after grey or RGB, refused without --flatten.
bool ReadAlpha(const LayoutFields& fields, const CodecOptions& options, TiffLayout& layout,
               bool& alpha, std::string& why) {
    const uint16_t bits = layout.bits, samples = layout.samples;
    const bool greyish = IsGreyish(layout.photometric);
    alpha = fields.extraCount == 1 && fields.extraTypes &&
            (fields.extraTypes[0] == EXTRASAMPLE_ASSOCALPHA ||
             fields.extraTypes[0] == EXTRASAMPLE_UNASSALPHA) &&
            fields.planar == PLANARCONFIG_CONTIG && (bits == 8 || bits == 16) &&
            ((greyish && samples == 2) || (layout.photometric == PHOTOMETRIC_RGB && samples == 4));
    if (fields.extraCount > 0 && !alpha) {
        why = "unsupported TIFF layout (" + Described(samples, bits, layout.photometric) +
              ", with extra samples that are not one alpha)";
        return false;
    }
    if (!alpha)
        return true;
    if (!options.flatten) {
        why = "images with an alpha channel are not supported (give --flatten to composite them "
              "over white)";
        return false;
    }
    if (layout.photometric == PHOTOMETRIC_MINISWHITE) {
        why = "white-is-zero grey with alpha is not supported";
        return false;
    }
    layout.kind = TiffLayout::Kind::Alpha;
    layout.premultiplied = fields.extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    layout.bitsPerPixel = uint32_t(bits) * (samples - 1u);
    return true;
}

// The kind of a layout without extra samples.
bool ClassifyLayout(TIFF* tiff, const LayoutFields& fields, TiffLayout& layout, std::string& why) {
    const uint16_t bits = layout.bits, samples = layout.samples, photometric = layout.photometric;
    const bool greyish = IsGreyish(photometric);
    const bool rgb = samples == 3 && photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16);
    if (photometric == PHOTOMETRIC_YCBCR && samples == 3 && bits == 8) {
        layout.kind = TiffLayout::Kind::YCbCr;
        layout.bitsPerPixel = 24;
        layout.storedBitsPerPixel = bits; // its luma; the chroma depends on subsampling
    } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 &&
               (bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
        Palette palette;
        if (!ReadPalette(tiff, bits, palette)) {
            why = "corrupt TIFF: a palette image without its colour map";
            return false;
        }
        layout.kind = TiffLayout::Kind::Palette;
        layout.bitsPerPixel = palette.grey ? 8 : 24;
    } else if (greyish && samples == 1 && (bits == 2 || bits == 4)) {
        layout.kind = TiffLayout::Kind::PackedGrey;
        layout.bitsPerPixel = 8;
    } else if ((greyish && samples == 1 && (bits == 1 || bits == 8 || bits == 16)) || rgb) {
        layout.kind = rgb && fields.planar == PLANARCONFIG_SEPARATE ? TiffLayout::Kind::Planar
                                                                    : TiffLayout::Kind::Direct;
        layout.bitsPerPixel = uint32_t(bits) * samples;
    } else {
        why = "unsupported TIFF layout (" + Described(samples, bits, photometric) +
              "); supported are grey of 1, 2, 4, 8 and 16 bits, RGB of 8 and 16 bits, palettes "
              "and YCbCr";
        return false;
    }
    return true;
}

} // namespace

bool ReadLayout(TIFF* tiff, const CodecOptions& options, TiffLayout& layout, std::string& why) {
    LayoutFields fields;
    ReadLayoutFields(tiff, layout, fields);
    if (fields.format != SAMPLEFORMAT_UINT) {
        why = "only unsigned integer samples are supported";
        return false;
    }
    if (layout.photometric == PHOTOMETRIC_SEPARATED) {
        why = "CMYK images are not supported (convert to RGB first)";
        return false;
    }
    bool alpha = false;
    if (!ReadAlpha(fields, options, layout, alpha, why) ||
        (!alpha && !ClassifyLayout(tiff, fields, layout, why)))
        return false;
    if (layout.kind != TiffLayout::Kind::Direct && layout.kind != TiffLayout::Kind::YCbCr &&
        TIFFIsTiled(tiff)) {
        why = "tiled TIFF is supported only for grey and RGB pages with samples together";
        return false;
    }
    return true;
}

bool ReadConvertedPage(TIFF* tiff, const TiffLayout& layout, Page& page, const Progress& progress,
                       std::string& why) {
    if (layout.kind == TiffLayout::Kind::YCbCr)
        return ReadYCbCr(tiff, page, why);
    if (layout.kind == TiffLayout::Kind::Planar)
        return ReadPlanar(tiff, layout, page, progress, why);
    Palette palette;
    if (layout.kind == TiffLayout::Kind::Palette)
        ReadPalette(tiff, layout.bits, palette);
    uint64_t lineBytes = (uint64_t(page.width) * layout.bits * layout.samples + 7) / 8;
    if (TIFFScanlineSize64(tiff) != lineBytes) {
        why = "corrupt TIFF: bad line size";
        return false;
    }
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[lineBytes]);
    if (!raw) {
        why = "not enough memory for a line";
        return false;
    }
    for (uint32_t y = 0; y < page.height; ++y) {
        if (TIFFReadScanline(tiff, raw.get(), y, 0) < 0)
            return false;
        ConvertLine(layout, palette, raw.get(), lineBytes, page, y);
        if (y % 256 == 255)
            progress(double(y + 1) / page.height);
    }
    return true;
}
