/*
 * Works out how a TIFF directory stores its pixels and converts them to the tool's own page form.
 * ReadLayout reads the tags, refuses what cannot be converted, and settles a kind and a resulting
 * depth. ReadConvertedPage then needs that same layout and a page already sized and allocated to
 * match, since it only fills in lines. YCbCr is converted as a whole image by libtiff; the other
 * kinds go line by line through ConvertLine. The palette is read in both steps, so that its being
 * grey or coloured agrees with the depth chosen.
 */
#include "tiff_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "flatten.h"
#include "tiff_lines.h"

namespace {

std::string Described(uint16_t samples, uint16_t bits, uint16_t photometric) {
    return std::to_string(samples) + " samples of " + std::to_string(bits) + " bits, photometric " +
           std::to_string(photometric);
}

// A palette is grey when every entry has equal red, green and blue; old writers store
// 8-bit entries in the 16-bit table, which is then used as it is.
struct Palette {
    // These point into libtiff's own copy of the colour map; they are not freed here and serve
    // only while the directory stays current.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    uint32_t size = 0;
    bool grey = true;
    bool small = false;

    // Scales with rounding: 65535 gives 255 and 32768 gives 128. Small entries already are 8-bit
    // values, and scaling them would turn nearly all to black.
    uint8_t Eight(uint16_t value) const {
        return uint8_t(small ? value : (value * 255u + 32767u) / 65535u);
    }
};

bool ReadPalette(TIFF* tiff, uint16_t bits, Palette& palette) {
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &palette.red, &palette.green, &palette.blue))
        return false;
    // One entry for each possible index, 16 for 4 bits, so no index taken from the pixels can fall
    // outside the tables.
    palette.size = 1u << bits;
    bool small = true;
    for (uint32_t i = 0; i < palette.size; ++i) {
        palette.grey =
            palette.grey && palette.red[i] == palette.green[i] && palette.red[i] == palette.blue[i];
        // A single entry of 256 or more, in any of the three tables, shows that the map uses the
        // full 16-bit range.
        small = small && palette.red[i] < 256 && palette.green[i] < 256 && palette.blue[i] < 256;
    }
    palette.small = small;
    return true;
}

// Samples are packed from the high bit down, and `bits` must be 1, 2, 4 or 8 so that none crosses
// a byte. With 2 bits, index 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4. The bit
// offset is 64-bit because a wide line's could overflow 32.
uint32_t SampleAt(const uint8_t* line, uint32_t index, unsigned bits) {
    uint64_t bit = uint64_t(index) * bits;
    return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Colour samples, and alpha when there is one, picked from lines with more samples.
void PickSamples(const TiffLayout& layout, const uint8_t* raw, uint8_t* target, uint32_t width) {
    const size_t sampleBytes = layout.bits / 8;
    const unsigned kept = layout.colours + (layout.alphaSample >= 0 ? 1 : 0);
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* pixel = raw + size_t(x) * layout.samples * sampleBytes;
        uint8_t* out = target + size_t(x) * kept * sampleBytes;
        std::memcpy(out, pixel, layout.colours * sampleBytes);
        if (layout.alphaSample >= 0)
            std::memcpy(out + layout.colours * sampleBytes,
                        pixel + size_t(layout.alphaSample) * sampleBytes, sampleBytes);
    }
}

// `picked` is scratch space, used only when there is alpha to flatten; the other kinds write
// straight into the page.
void ConvertLine(const TiffLayout& layout, const Palette& palette, const uint8_t* raw,
                 uint8_t* picked, Page& page, uint32_t y) {
    uint8_t* line = page.Line(y);
    switch (layout.kind) {
    case TiffLayout::Kind::Direct:
        std::memcpy(line, raw, (size_t(page.width) * page.bitsPerPixel + 7) / 8);
        break;
    case TiffLayout::Kind::Palette:
        for (uint32_t x = 0; x < page.width; ++x) {
            uint32_t index = SampleAt(raw, x, layout.bits);
            // This choice must match the depth ClassifyLayout gave the page: one byte a pixel for
            // a grey palette, three for a coloured one.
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
            // 255 divides evenly by both 3 and 15, so nothing is lost: a 2-bit 1 becomes 85, a
            // 4-bit 7 becomes 119. White-is-zero samples are inverted after scaling.
            uint32_t value = SampleAt(raw, x, layout.bits) * 255 / most;
            line[x] = uint8_t(layout.photometric == PHOTOMETRIC_MINISWHITE ? 255 - value : value);
        }
        break;
    }
    case TiffLayout::Kind::Extra:
        if (layout.alphaSample < 0) {
            PickSamples(layout, raw, line, page.width);
        } else {
            // The flattened line is shorter than the one with alpha, which would not fit in the
            // page's line, so the samples are gathered aside first.
            PickSamples(layout, raw, picked, page.width);
            FlattenLine(picked, line, page.width, layout.colours, layout.bits,
                        layout.premultiplied);
        }
        break;
    // ReadConvertedPage sends this kind to ReadYCbCr before any line is read.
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
    // The raster takes 32 bits a pixel against the page's 24, so a page that was acceptable may
    // still be too large here.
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
    // The final 0 tells libtiff not to stop at the first read error, so a damaged image may still
    // give a page.
    if (!TIFFReadRGBAImageOriented(tiff, page.width, page.height, raster.get(), orientation, 0))
        return false;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint32_t* source = raster.get() + size_t(y) * page.width;
        uint8_t* line = page.Line(y);
        for (uint32_t x = 0; x < page.width; ++x) {
            // Each raster value packs four 8-bit channels; libtiff's macros take out the colours,
            // and the alpha is dropped.
            line[3 * x] = uint8_t(TIFFGetR(source[x]));
            line[3 * x + 1] = uint8_t(TIFFGetG(source[x]));
            line[3 * x + 2] = uint8_t(TIFFGetB(source[x]));
        }
    }
    return true;
}

// The fields of a directory that decide its layout, with TIFF's defaults.
struct LayoutFields {
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0, compression = COMPRESSION_NONE;
    // Points to an array that libtiff owns, with `extraCount` entries; it stays null when there is
    // nothing to point to.
    uint16_t* extraTypes = nullptr;
};

void ReadLayoutFields(TIFF* tiff, TiffLayout& layout, LayoutFields& fields) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &fields.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &fields.extraCount, &fields.extraTypes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &fields.compression);
    // libtiff has no default for this tag, so a missing one is guessed from the number of samples.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // libtiff's JPEG codec converts YCbCr to RGB itself.
    if (layout.photometric == PHOTOMETRIC_YCBCR && fields.compression == COMPRESSION_JPEG) {
        // This changes the open handle, so lines read later arrive as RGB; the layout has to say
        // the same, or they would be taken for YCbCr.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        layout.photometric = PHOTOMETRIC_RGB;
    }
    layout.storedBitsPerPixel = uint64_t(layout.bits) * layout.samples;
}

bool IsGreyish(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// Samples after the colours: the first alpha among them composited with --flatten (and
// refused without it), unspecified ones dropped with a note.
bool ReadExtraSamples(const LayoutFields& fields, const CodecOptions& options, TiffLayout& layout,
                      std::string& why) {
    const uint16_t bits = layout.bits, samples = layout.samples;
    const bool greyish = IsGreyish(layout.photometric);
    const bool rgb = layout.photometric == PHOTOMETRIC_RGB;
    // Returning true with the kind untouched passes the layout on to ClassifyLayout. Palettes and
    // other photometrics go that way too, whatever their sample count, and are judged there.
    if (!(greyish || rgb) || samples <= (rgb ? 3 : 1))
        return true;
    layout.colours = rgb ? 3 : 1;
    if (bits != 8 && bits != 16) {
        why = "unsupported TIFF layout (" + Described(samples, bits, layout.photometric) +
              ", with extra samples of other than 8 or 16 bits)";
        return false;
    }
    unsigned dropped = 0;
    // For RGB with five samples marked unspecified and associated alpha, the first is dropped and
    // the second sets `alphaSample` to 3 + 1 = 4.
    for (unsigned extra = 0; extra + layout.colours < samples; ++extra) {
        // A missing ExtraSamples tag says nothing of the samples, as 0 does.
        const uint16_t type = extra < fields.extraCount && fields.extraTypes
                                  ? fields.extraTypes[extra]
                                  : EXTRASAMPLE_UNSPECIFIED;
        const bool alpha = type == EXTRASAMPLE_ASSOCALPHA || type == EXTRASAMPLE_UNASSALPHA;
        if (alpha && layout.alphaSample < 0) {
            layout.alphaSample = int(layout.colours + extra);
            // Associated alpha means that the colours are already multiplied by it, which
            // FlattenLine has to know.
            layout.premultiplied = type == EXTRASAMPLE_ASSOCALPHA;
        } else {
            ++dropped;
        }
    }
    if (layout.alphaSample >= 0 && !options.flatten) {
        why = "images with an alpha channel are not supported (give --flatten to composite them "
              "over white)";
        return false;
    }
    if (layout.alphaSample >= 0 && layout.photometric == PHOTOMETRIC_MINISWHITE) {
        why = "white-is-zero grey with alpha is not supported";
        return false;
    }
    if (dropped)
        layout.notes.push_back("left out " + std::to_string(dropped) +
                               " extra sample(s) that are not alpha");
    layout.kind = TiffLayout::Kind::Extra;
    // Counts the colours only, as alpha is gone once flattened: 8-bit RGBA makes a 24-bit page.
    layout.bitsPerPixel = uint32_t(bits) * layout.colours;
    return true;
}

// The kind of a layout without extra samples.
bool ClassifyLayout(TIFF* tiff, TiffLayout& layout, std::string& why) {
    const uint16_t bits = layout.bits, samples = layout.samples, photometric = layout.photometric;
    const bool greyish = IsGreyish(photometric);
    const bool rgb = samples == 3 && photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16);
    if (photometric == PHOTOMETRIC_YCBCR && samples == 3 && bits == 8) {
        layout.kind = TiffLayout::Kind::YCbCr;
        layout.bitsPerPixel = 24;
        layout.storedBitsPerPixel = bits; // its luma; the chroma depends on subsampling
    } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 &&
               (bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
        // Read here only to learn whether the page needs 8 or 24 bits; ReadConvertedPage reads it
        // again for the pixels.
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
        // The page takes the stored depth and sample count as they are, which is what allows
        // ConvertLine to copy whole lines.
        layout.kind = TiffLayout::Kind::Direct;
        layout.colours = samples;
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

// `layout` must come in fresh for each directory: ReadExtraSamples sets the kind only when it
// finds extra samples, and an Extra left from an earlier directory would keep ClassifyLayout from
// running.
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
    return ReadExtraSamples(fields, options, layout, why) &&
           (layout.kind == TiffLayout::Kind::Extra || ClassifyLayout(tiff, layout, why));
}

bool ReadConvertedPage(TIFF* tiff, const TiffLayout& layout, Page& page, const Progress& progress,
                       std::string& why) {
    if (layout.kind == TiffLayout::Kind::YCbCr)
        return ReadYCbCr(tiff, page, why);
    Palette palette;
    if (layout.kind == TiffLayout::Kind::Palette)
        ReadPalette(tiff, layout.bits, palette);
    StoredLines lines;
    if (!lines.Open(tiff, page.width, page.height, layout.samples, layout.bits, why))
        return false;
    // Colours and alpha together, before they are flattened.
    std::unique_ptr<uint8_t[]> picked(new (std::nothrow) uint8_t[size_t(lines.LineBytes())]);
    // A full stored line's length is enough, since the samples picked are never more than those
    // stored.
    if (!picked) {
        why = "not enough memory for a line";
        return false;
    }
    // Next takes no line number, so it must be called exactly once for each y, in order.
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* raw = lines.Next();
        if (!raw)
            return false;
        ConvertLine(layout, palette, raw, picked.get(), page, y);
        if (y % 256 == 255 || y + 1 == page.height)
            progress(double(y + 1) / page.height);
    }
    return true;
}
