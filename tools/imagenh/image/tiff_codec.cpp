// TIFF through libtiff, on memory streams, with per-file error handlers so that files can
// be read on several threads at once.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codecs.h"
#include "profile_space.h"
#include "tiff_metadata.h"

namespace {

// A seekable byte stream over a read-only buffer or a growing output buffer.
struct TiffStream {
    const uint8_t* data = nullptr;
    Bytes* output = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    std::string error;
};

tmsize_t StreamRead(thandle_t handle, void* target, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    const uint8_t* base = stream->output ? stream->output->data() : stream->data;
    if (length < 0 || stream->position >= stream->size)
        return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(length), stream->size - stream->position);
    std::memcpy(target, base + stream->position, count);
    stream->position += count;
    return tmsize_t(count);
}

tmsize_t StreamWrite(thandle_t handle, void* source, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (!stream->output || length < 0)
        return -1;
    uint64_t end = stream->position + uint64_t(length);
    try {
        if (end > stream->output->size())
            stream->output->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(stream->output->data() + stream->position, source, size_t(length));
    stream->position = end;
    stream->size = std::max(stream->size, end);
    return length;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffStream*>(handle);
    uint64_t base = whence == SEEK_CUR ? stream->position : whence == SEEK_END ? stream->size : 0;
    stream->position = base + offset;
    return stream->position;
}

int StreamClose(thandle_t) {
    return 0;
}
toff_t StreamSize(thandle_t handle) {
    return static_cast<TiffStream*>(handle)->size;
}
int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* stream = static_cast<TiffStream*>(user);
    if (stream->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        stream->error = text;
    }
    return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

TIFF* OpenStream(TiffStream& stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &stream);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    TIFF* tiff = TIFFClientOpenExt("image", mode, &stream, StreamRead, StreamWrite, StreamSeek,
                                   StreamClose, StreamSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

void InvertGrey(Page& page) {
    for (uint8_t& byte : page.pixels)
        byte = uint8_t(~byte);
}

bool PageDepth(TIFF* tiff, uint16_t& photometric, uint32_t& bitsPerPixel, std::string& why) {
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0, compression = COMPRESSION_NONE;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    if (extraCount > 0) {
        why = "images with an alpha channel or extra samples are not supported";
        return false;
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        why = "palette images are not supported (convert to RGB or grey first)";
        return false;
    }
    if (format != SAMPLEFORMAT_UINT) {
        why = "only unsigned integer samples are supported";
        return false;
    }
    bool grey = samples == 1 &&
                (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                (bits == 1 || bits == 8 || bits == 16);
    bool rgb = samples == 3 && photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16);
    if (!grey && !rgb) {
        why = "unsupported TIFF layout (" + std::to_string(samples) + " samples of " +
              std::to_string(bits) + " bits, photometric " + std::to_string(photometric) +
              "); supported are 1, 8 and 16-bit grey and 8 and 16-bit RGB";
        return false;
    }
    if (rgb && planar != PLANARCONFIG_CONTIG) {
        why = "TIFF with separate colour planes is not supported";
        return false;
    }
    bitsPerPixel = uint32_t(bits) * samples;
    return true;
}

bool ReadStrips(TIFF* tiff, Page& page) {
    for (uint32_t y = 0; y < page.height; ++y) {
        if (TIFFReadScanline(tiff, page.Line(y), y, 0) < 0)
            return false;
    }
    return true;
}

bool ReadTiles(TIFF* tiff, Page& page, std::string& why) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    uint64_t tileSize = TIFFTileSize64(tiff), tileRow = TIFFTileRowSize64(tiff);
    uint64_t lineBytes = (uint64_t(page.width) * page.bitsPerPixel + 7) / 8;
    if (tileWidth == 0 || tileHeight == 0 || tileWidth % 16 != 0 || tileSize == 0 ||
        tileRow * tileHeight > tileSize || tileSize > (uint64_t(1) << 31)) {
        why = "corrupt TIFF: bad tile size";
        return false;
    }
    // Left uncleared: a tile may claim far more than the file holds, and only what is
    // decoded into it is ever touched.
    std::unique_ptr<uint8_t[]> tile(new (std::nothrow) uint8_t[tileSize]);
    if (!tile) {
        why = "not enough memory for a " + std::to_string(tileWidth) + "x" +
              std::to_string(tileHeight) + " tile";
        return false;
    }
    for (uint32_t y = 0; y < page.height; y += tileHeight) {
        for (uint32_t x = 0; x < page.width; x += tileWidth) {
            if (TIFFReadTile(tiff, tile.get(), x, y, 0, 0) < 0)
                return false;
            uint64_t start = uint64_t(x) * page.bitsPerPixel / 8;
            uint64_t count = std::min(tileRow, lineBytes - start);
            for (uint32_t row = 0; row < tileHeight && y + row < page.height; ++row)
                std::memcpy(page.Line(y + row) + start, tile.get() + row * tileRow, count);
        }
    }
    return true;
}

// Before the pixels are allocated: every strip or tile lies within the file, and
// uncompressed data is as long as the header's size needs.
bool DataFitsFile(TIFF* tiff, const Page& page, uint64_t fileSize, std::string& why) {
    bool tiled = TIFFIsTiled(tiff);
    uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        uint64_t size = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        if (error || offset > fileSize || size > fileSize - offset) {
            why = "truncated TIFF: image data lies beyond the end of the file";
            return false;
        }
        stored += size;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    uint64_t needed = (uint64_t(page.width) * page.bitsPerPixel + 7) / 8 * page.height;
    if (count == 0 || (compression == COMPRESSION_NONE && !tiled && stored < needed)) {
        why = "truncated TIFF: the file cannot hold the " + std::to_string(page.width) + "x" +
              std::to_string(page.height) + " pixels its header claims";
        return false;
    }
    return true;
}

bool ReadPage(TIFF* tiff, uint64_t fileSize, Page& page, std::string& why) {
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
        why = "corrupt TIFF: no image size";
        return false;
    }
    if (!PageDepth(tiff, photometric, page.bitsPerPixel, why))
        return false;
    page.width = width;
    page.height = height;
    if (!PageSizeAcceptable(width, height, page.bitsPerPixel, why) ||
        !DataFitsFile(tiff, page, fileSize, why) || !AllocatePixels(page, why))
        return false;
    bool read;
    if (TIFFIsTiled(tiff)) {
        read = ReadTiles(tiff, page, why);
    } else if (TIFFScanlineSize64(tiff) > page.Stride()) {
        why = "corrupt TIFF: bad line size";
        return false;
    } else {
        read = ReadStrips(tiff, page);
    }
    if (!read) {
        if (why.empty())
            why = "corrupt or truncated TIFF";
        return false;
    }
    if (photometric == PHOTOMETRIC_MINISWHITE)
        InvertGrey(page);

    uint16_t unit = RESUNIT_INCH;
    float x = 0, y = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
        double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        page.xResolution = x * perInch;
        page.yResolution = y * perInch;
        page.resolutionUnitless = unit == RESUNIT_NONE;
    }
    ReadTiffMetadata(tiff, page.metadata);
    uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize)
        page.iccProfile.assign(static_cast<uint8_t*>(profile),
                               static_cast<uint8_t*>(profile) + profileSize);
    return true;
}

// 1-bit pages go out as CCITT Group 4, the usual form for bilevel scans, which by
// convention stores white as 0; the other depths as Deflate with the horizontal predictor.
bool WritePage(TIFF* tiff, const Page& page, uint16_t number, uint16_t count) {
    bool bilevel = page.bitsPerPixel == 1;
    uint16_t samples = page.IsRgb() ? 3 : 1;
    uint16_t bits = uint16_t(page.bitsPerPixel / samples);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, count > 1 ? FILETYPE_PAGE : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 page.IsRgb() ? PHOTOMETRIC_RGB
                 : bilevel    ? PHOTOMETRIC_MINISWHITE
                              : PHOTOMETRIC_MINISBLACK);
    if (bilevel) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (count > 1)
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, number, count);
    if (page.xResolution > 0 && page.yResolution > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     page.resolutionUnitless ? RESUNIT_NONE : RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(page.xResolution));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(page.yResolution));
    }
    WriteTiffMetadata(tiff, page.metadata);
    if (ProfileFitsPage(page.iccProfile, page))
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(page.iccProfile.size()),
                     page.iccProfile.data());
    // The encoder may change the line it is given, so each line goes through a copy.
    Bytes line(page.Stride());
    for (uint32_t y = 0; y < page.height; ++y) {
        std::memcpy(line.data(), page.Line(y), line.size());
        if (bilevel)
            for (uint8_t& byte : line)
                byte = uint8_t(~byte);
        if (TIFFWriteScanline(tiff, line.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

bool DecodeTiff(const Bytes& data, std::vector<Page>& pages, std::string& why) {
    TiffStream stream;
    stream.data = data.data();
    stream.size = data.size();
    TIFF* tiff = OpenStream(stream, "rm");
    if (!tiff) {
        why = "corrupt TIFF: " + (stream.error.empty() ? std::string("cannot open") : stream.error);
        return false;
    }
    bool ok = true;
    do {
        Page page;
        if (!ReadPage(tiff, stream.size, page, why)) {
            ok = false;
            break;
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    if (ok && !stream.error.empty()) {
        why = "corrupt TIFF after page " + std::to_string(pages.size()) + ": " + stream.error;
        ok = false;
    } else if (!ok && !stream.error.empty() && why.rfind("corrupt", 0) == 0) {
        why = "corrupt TIFF (page " + std::to_string(pages.size() + 1) + "): " + stream.error;
    }
    TIFFClose(tiff);
    return ok;
}

bool EncodeTiff(const std::vector<Page>& pages, Bytes& out, std::string& why) {
    TiffStream stream;
    stream.output = &out;
    TIFF* tiff = OpenStream(stream, "w");
    if (!tiff) {
        why = "cannot start a TIFF: " + stream.error;
        return false;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < pages.size(); ++i)
        ok = WritePage(tiff, pages[i], uint16_t(i), uint16_t(pages.size()));
    TIFFClose(tiff);
    out.resize(stream.size);
    if (!ok || !stream.error.empty()) {
        why = "cannot encode TIFF: " +
              (stream.error.empty() ? std::string("write failed") : stream.error);
        return false;
    }
    return true;
}
