// TIFF through libtiff, on memory or file streams, with per-file error handlers so that
// files can be read on several threads at once. A page's strips are compressed on several
// threads, each through a libtiff handle of its own, and written in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bands.h"
#include "codecs.h"
#include "io/file_io.h"
#include "profile_space.h"
#include "tiff_layout.h"
#include "tiff_metadata.h"
#include "tiff_pages.h"

namespace {

// A seekable byte stream over a read-only buffer, a growing output buffer, or an open
// file from the offset `origin` on.
struct TiffStream {
    const uint8_t* data = nullptr;
    Bytes* output = nullptr;
    int descriptor = -1;
    uint64_t origin = 0;
    uint64_t size = 0;
    uint64_t position = 0;
    std::string error;
};

// pread and pwrite of the whole count, or -1.
template <typename Transfer, typename Buffer>
tmsize_t TransferAll(Transfer transfer, const TiffStream& stream, Buffer buffer, uint64_t count) {
    uint64_t done = 0;
    while (done < count) {
        ssize_t moved = transfer(stream.descriptor, buffer + done, size_t(count - done),
                                 off_t(stream.origin + stream.position + done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return -1;
        done += uint64_t(moved);
    }
    return tmsize_t(done);
}

tmsize_t StreamRead(thandle_t handle, void* target, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (length < 0 || stream->position >= stream->size)
        return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(length), stream->size - stream->position);
    if (stream->descriptor >= 0) {
        if (TransferAll(::pread, *stream, static_cast<uint8_t*>(target), count) < 0)
            return -1;
    } else {
        const uint8_t* base = stream->output ? stream->output->data() : stream->data;
        std::memcpy(target, base + stream->position, count);
    }
    stream->position += count;
    return tmsize_t(count);
}

tmsize_t StreamWrite(thandle_t handle, void* source, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (length < 0 || (!stream->output && stream->descriptor < 0))
        return -1;
    uint64_t end = stream->position + uint64_t(length);
    if (stream->descriptor >= 0) {
        if (TransferAll(::pwrite, *stream, static_cast<const uint8_t*>(source), uint64_t(length)) <
            0)
            return -1;
        stream->position = end;
        stream->size = std::max(stream->size, end);
        return length;
    }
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

bool ReadStrips(TIFF* tiff, Page& page, const Progress& progress) {
    for (uint32_t y = 0; y < page.height; ++y) {
        if (TIFFReadScanline(tiff, page.Line(y), y, 0) < 0)
            return false;
        if (y % 256 == 255 || y + 1 == page.height)
            progress(double(y + 1) / page.height);
    }
    return true;
}

bool ReadTiles(TIFF* tiff, Page& page, const Progress& progress, std::string& why) {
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
        progress(std::min(1.0, double(y + tileHeight) / page.height));
    }
    return true;
}

// Before the pixels are allocated: every strip or tile lies within the file, and
// uncompressed data is as long as the header's size needs.
bool DataFitsFile(TIFF* tiff, const Page& page, uint64_t storedBitsPerPixel, uint64_t fileSize,
                  std::string& why) {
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
    uint64_t needed = (uint64_t(page.width) * storedBitsPerPixel + 7) / 8 * page.height;
    if (count == 0 || (compression == COMPRESSION_NONE && !tiled && stored < needed)) {
        why = "truncated TIFF: the file cannot hold the " + std::to_string(page.width) + "x" +
              std::to_string(page.height) + " pixels its header claims";
        return false;
    }
    return true;
}

bool ReadPage(TIFF* tiff, uint64_t fileSize, Page& page, const Progress& progress, std::string& why,
              const CodecOptions& options) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
        why = "corrupt TIFF: no image size";
        return false;
    }
    TiffLayout layout;
    if (!ReadLayout(tiff, options, layout, why))
        return false;
    const uint16_t photometric = layout.photometric;
    page.bitsPerPixel = layout.bitsPerPixel;
    page.width = width;
    page.height = height;
    if (!PageSizeAcceptable(width, height, page.bitsPerPixel, why) ||
        !DataFitsFile(tiff, page, layout.storedBitsPerPixel, fileSize, why) ||
        !AllocatePixels(page, why))
        return false;
    bool read;
    if (layout.kind != TiffLayout::Kind::Direct) {
        read = ReadConvertedPage(tiff, layout, page, progress, why);
    } else if (TIFFIsTiled(tiff)) {
        read = ReadTiles(tiff, page, progress, why);
    } else if (TIFFScanlineSize64(tiff) > page.Stride()) {
        why = "corrupt TIFF: bad line size";
        return false;
    } else {
        read = ReadStrips(tiff, page, progress);
    }
    if (!read) {
        if (why.empty())
            why = "corrupt or truncated TIFF";
        return false;
    }
    if (photometric == PHOTOMETRIC_MINISWHITE && layout.kind == TiffLayout::Kind::Direct)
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

// Strips of about 256 KiB: enough of them to spread a page over the threads, each long
// enough for Deflate to find its matches.
constexpr uint64_t kStripBytes = uint64_t(1) << 18;

// On scanned pages, whose sensor noise leaves Deflate few long matches, level 3 makes files
// a few percent larger than the usual level 6 in a quarter of the time.
constexpr int kDeflateLevel = 3;

TiffCompression CompressionOf(const CodecOptions& options, const Page& page) {
    if (options.compression != TiffCompression::Default)
        return options.compression;
    return page.bitsPerPixel == 1 ? TiffCompression::Group4 : TiffCompression::Deflate;
}

// JPEG strips hold whole blocks of 8 lines.
uint32_t RowsPerStrip(const Page& page, const CodecOptions& options) {
    uint64_t lineBytes = (uint64_t(page.width) * page.bitsPerPixel + 7) / 8;
    uint64_t rows = std::max<uint64_t>(1, kStripBytes / lineBytes);
    if (CompressionOf(options, page) == TiffCompression::Jpeg)
        rows = (rows + 7) / 8 * 8;
    return uint32_t(std::min<uint64_t>(page.height, rows));
}

uint16_t SchemeOf(TiffCompression compression) {
    static const struct {
        TiffCompression compression;
        uint16_t scheme;
    } kSchemes[] = {
        {TiffCompression::None, COMPRESSION_NONE},
        {TiffCompression::Lzw, COMPRESSION_LZW},
        {TiffCompression::Deflate, COMPRESSION_ADOBE_DEFLATE},
        {TiffCompression::PackBits, COMPRESSION_PACKBITS},
        {TiffCompression::Zstd, COMPRESSION_ZSTD},
        {TiffCompression::Jpeg, COMPRESSION_JPEG},
        {TiffCompression::Group4, COMPRESSION_CCITTFAX4},
    };
    for (const auto& entry : kSchemes)
        if (entry.compression == compression)
            return entry.scheme;
    return COMPRESSION_ADOBE_DEFLATE;
}

void SetCompressionFields(TIFF* tiff, const Page& page, const CodecOptions& options) {
    TiffCompression compression = CompressionOf(options, page);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, SchemeOf(compression));
    bool predicted = compression == TiffCompression::Lzw ||
                     compression == TiffCompression::Deflate ||
                     compression == TiffCompression::Zstd;
    if (predicted && page.bitsPerPixel != 1)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == TiffCompression::Deflate)
        TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, options.level >= 0 ? options.level : kDeflateLevel);
    if (compression == TiffCompression::Zstd && options.level > 0)
        TIFFSetField(tiff, TIFFTAG_ZSTD_LEVEL, options.level);
    if (compression == TiffCompression::Jpeg) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, options.jpegQuality);
        // Strips are compressed apart, each a whole JPEG stream with its own tables.
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
    }
}

// The fields that say how a page's pixels are laid out and compressed, for `height` lines:
// the same on the file's handle and on the handles that compress its strips.
// 1-bit pages go out by default as CCITT Group 4, the usual form for bilevel scans, which by
// convention stores white as 0; the other depths as Deflate with the horizontal predictor.
void SetLayoutFields(TIFF* tiff, const Page& page, uint32_t height, uint32_t rowsPerStrip,
                     const CodecOptions& options) {
    bool bilevel = page.bitsPerPixel == 1;
    uint16_t samples = page.IsRgb() ? 3 : 1;
    uint16_t bits = uint16_t(page.bitsPerPixel / samples);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 page.IsRgb() ? PHOTOMETRIC_RGB
                 : bilevel    ? PHOTOMETRIC_MINISWHITE
                              : PHOTOMETRIC_MINISBLACK);
    SetCompressionFields(tiff, page, options);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// Compresses `count` lines from `first` on as one strip, through a handle of its own that
// writes into `strip`, which then holds exactly the strip's bytes.
bool CompressStrip(const Page& page, uint32_t first, uint32_t count, const CodecOptions& options,
                   Bytes& strip, std::string& why) {
    const size_t lineBytes = (size_t(page.width) * page.bitsPerPixel + 7) / 8;
    Bytes lines;
    TiffStream stream;
    strip.clear();
    stream.output = &strip;
    try {
        // The encoder changes the lines it is given, so they go through a copy.
        lines.resize(lineBytes * count);
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
        return false;
    }
    for (uint32_t y = 0; y < count; ++y) {
        uint8_t* line = lines.data() + y * lineBytes;
        std::memcpy(line, page.Line(first + y), lineBytes);
        if (page.bitsPerPixel == 1)
            for (size_t i = 0; i < lineBytes; ++i)
                line[i] = uint8_t(~line[i]);
    }
    TIFF* tiff = OpenStream(stream, "w");
    if (!tiff) {
        why = stream.error.empty() ? "cannot start a TIFF" : stream.error;
        return false;
    }
    SetLayoutFields(tiff, page, count, count, options);
    bool ok = TIFFWriteEncodedStrip(tiff, 0, lines.data(), tmsize_t(lines.size())) >= 0 &&
              stream.error.empty();
    uint64_t offset = ok ? TIFFGetStrileOffset(tiff, 0) : 0;
    uint64_t size = ok ? TIFFGetStrileByteCount(tiff, 0) : 0;
    // Released without writing a directory: only the strip's bytes are wanted.
    TIFFCleanup(tiff);
    if (!ok || offset + size > strip.size()) {
        why = stream.error.empty() ? "write failed" : stream.error;
        return false;
    }
    strip.erase(strip.begin(), strip.begin() + std::ptrdiff_t(offset));
    strip.resize(size);
    return true;
}

// Compresses the strips a few per thread at a time and writes them in order, so that only
// those few are held at once: two per thread, and no more than about 8 MiB of them however
// many threads there are, each thread holding a copy of its strip's lines as well.
bool WriteStrips(TIFF* tiff, const Page& page, uint32_t rowsPerStrip, unsigned threads,
                 const CodecOptions& options, const Progress& progress, std::string& why) {
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    const uint64_t stripBytes =
        uint64_t(rowsPerStrip) * ((uint64_t(page.width) * page.bitsPerPixel + 7) / 8);
    const uint32_t affordable = uint32_t(std::max<uint64_t>(2, (uint64_t(8) << 20) / stripBytes));
    const uint32_t window = std::min(std::max(threads, 1u) * 2, affordable);
    threads = std::min(threads, window / 2);
    std::vector<Bytes> compressed(std::min(window, strips));
    std::vector<std::string> failures(compressed.size());
    for (uint32_t start = 0; start < strips; start += window) {
        const uint32_t count = std::min(window, strips - start);
        bool ok = RunInBands(count, 1, threads, [&](unsigned, uint32_t slot, uint32_t) {
            uint32_t first = (start + slot) * rowsPerStrip;
            return CompressStrip(page, first, std::min(rowsPerStrip, page.height - first), options,
                                 compressed[slot], failures[slot]);
        });
        for (uint32_t slot = 0; ok && slot < count; ++slot)
            ok = TIFFWriteRawStrip(tiff, start + slot, compressed[slot].data(),
                                   tmsize_t(compressed[slot].size())) >= 0;
        if (!ok) {
            for (const std::string& failure : failures)
                if (!failure.empty())
                    why = failure;
            return false;
        }
        progress(double(start + count) / strips);
    }
    return true;
}

bool WritePage(TIFF* tiff, const Page& page, uint16_t number, uint16_t count, unsigned threads,
               const CodecOptions& options, const Progress& progress, std::string& why) {
    const uint32_t rowsPerStrip = RowsPerStrip(page, options);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, count > 1 ? FILETYPE_PAGE : 0);
    SetLayoutFields(tiff, page, page.height, rowsPerStrip, options);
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
    return WriteStrips(tiff, page, rowsPerStrip, threads, options, progress, why) &&
           TIFFWriteDirectory(tiff) != 0;
}

bool SeeksFreely(int descriptor, off_t& position) {
    struct stat info;
    int flags = ::fcntl(descriptor, F_GETFL);
    position = ::lseek(descriptor, 0, SEEK_CUR);
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && position >= 0 &&
           flags >= 0 && !(flags & O_APPEND);
}

std::string SystemFailure() {
    return std::string("cannot write: ") + std::strerror(errno);
}

} // namespace

struct TiffReader::State {
    TiffStream stream;
    CodecOptions options;
    TIFF* tiff = nullptr;
    size_t count = 0;
    size_t read = 0;
    bool ended = false;
};

TiffReader::TiffReader() : state_(new State) {}

TiffReader::~TiffReader() {
    if (state_->tiff)
        TIFFClose(state_->tiff);
}

bool TiffReader::OpenFile(int descriptor, uint64_t size, std::string& why,
                          const CodecOptions& options) {
    state_->options = options;
    state_->stream.descriptor = descriptor;
    state_->stream.size = size;
    return Open(why);
}

bool TiffReader::OpenBytes(const Bytes& data, std::string& why, const CodecOptions& options) {
    state_->options = options;
    state_->stream.data = data.data();
    state_->stream.size = data.size();
    return Open(why);
}

bool TiffReader::Open(std::string& why) {
    State& s = *state_;
    s.tiff = OpenStream(s.stream, "rm");
    if (!s.tiff) {
        why = "corrupt TIFF: " +
              (s.stream.error.empty() ? std::string("cannot open") : s.stream.error);
        return false;
    }
    // A broken chain of pages shows when it is read, not while it is counted.
    std::string errorBefore = s.stream.error;
    s.count = std::max<tdir_t>(TIFFNumberOfDirectories(s.tiff), 1);
    s.stream.error = errorBefore;
    return true;
}

size_t TiffReader::PageCount() const {
    return state_->count;
}

bool TiffReader::Next(Page& page, const Progress& progress, std::string& why) {
    State& s = *state_;
    why.clear();
    if (s.ended || (s.read > 0 && !TIFFReadDirectory(s.tiff))) {
        // Errors met on the way, even in pages that read, make the file corrupt.
        if (!s.ended && !s.stream.error.empty())
            why = "corrupt TIFF after page " + std::to_string(s.read) + ": " + s.stream.error;
        s.ended = true;
        return false;
    }
    page = Page();
    if (!ReadPage(s.tiff, s.stream.size, page, progress, why, s.options)) {
        if (!s.stream.error.empty() && why.rfind("corrupt", 0) == 0)
            why = "corrupt TIFF (page " + std::to_string(s.read + 1) + "): " + s.stream.error;
        s.ended = true;
        return false;
    }
    ++s.read;
    return true;
}

struct TiffWriter::State {
    TiffStream stream;
    CodecOptions options;
    TIFF* tiff = nullptr;
    Bytes memory;
    int lateDescriptor = -1; // written from `memory` at Close
    size_t count = 0;
    size_t written = 0;
};

TiffWriter::TiffWriter() : state_(new State) {}

TiffWriter::~TiffWriter() {
    // Only a file that was not closed is left here, and it is being given up.
    if (state_->tiff)
        TIFFCleanup(state_->tiff);
}

bool TiffWriter::OpenFile(int descriptor, size_t pageCount, std::string& why,
                          const CodecOptions& options) {
    State& s = *state_;
    s.options = options;
    off_t position = 0;
    if (SeeksFreely(descriptor, position)) {
        s.stream.descriptor = descriptor;
        s.stream.origin = uint64_t(position);
    } else {
        // libtiff seeks back as it writes.
        s.stream.output = &s.memory;
        s.lateDescriptor = descriptor;
    }
    return Open(pageCount, why);
}

bool TiffWriter::OpenBytes(Bytes& out, size_t pageCount, std::string& why,
                           const CodecOptions& options) {
    state_->options = options;
    out.clear();
    state_->stream.output = &out;
    return Open(pageCount, why);
}

bool TiffWriter::Open(size_t pageCount, std::string& why) {
    State& s = *state_;
    s.count = pageCount;
    s.tiff = OpenStream(s.stream, "w");
    if (!s.tiff)
        why = "cannot start a TIFF: " + s.stream.error;
    return s.tiff != nullptr;
}

bool TiffWriter::Write(const Page& page, unsigned threads, const Progress& progress,
                       std::string& why) {
    State& s = *state_;
    std::string failure;
    if (!WritePage(s.tiff, page, uint16_t(s.written), uint16_t(s.count), threads, s.options,
                   progress, failure) ||
        !s.stream.error.empty()) {
        why = "cannot encode TIFF: " + (!s.stream.error.empty() ? s.stream.error
                                        : failure.empty()       ? std::string("write failed")
                                                                : failure);
        return false;
    }
    ++s.written;
    return true;
}

bool TiffWriter::Close(std::string& why) {
    State& s = *state_;
    TIFFClose(s.tiff);
    s.tiff = nullptr;
    if (!s.stream.error.empty()) {
        why = "cannot encode TIFF: " + s.stream.error;
        return false;
    }
    if (s.stream.output)
        s.stream.output->resize(s.stream.size);
    if (s.lateDescriptor >= 0 && !WriteAllTo(s.lateDescriptor, s.memory.data(), s.memory.size())) {
        why = SystemFailure();
        return false;
    }
    // Left after the file, as a plain write would leave it.
    if (s.stream.descriptor >= 0 &&
        ::lseek(s.stream.descriptor, off_t(s.stream.origin + s.stream.size), SEEK_SET) < 0) {
        why = SystemFailure();
        return false;
    }
    return true;
}

bool DecodeTiff(const Bytes& data, std::vector<Page>& pages, std::string& why,
                const CodecOptions& options) {
    TiffReader reader;
    if (!reader.OpenBytes(data, why, options))
        return false;
    for (Page page; reader.Next(
             page, [](double) {}, why);)
        pages.push_back(std::move(page));
    return why.empty();
}

bool EncodeTiff(const std::vector<Page>& pages, Bytes& out, std::string& why,
                const CodecOptions& options) {
    TiffWriter writer;
    if (!writer.OpenBytes(out, pages.size(), why, options))
        return false;
    for (const Page& page : pages)
        if (!writer.Write(
                page, 1, [](double) {}, why))
            return false;
    return writer.Close(why);
}

bool CompressionAvailable(TiffCompression compression) {
    return compression == TiffCompression::Default ||
           TIFFIsCODECConfigured(SchemeOf(compression)) != 0;
}

bool CompressionFits(const CodecOptions& options, const Page& page, std::string& why) {
    TiffCompression compression = CompressionOf(options, page);
    if (compression == TiffCompression::Group4 && page.bitsPerPixel != 1) {
        why = "--compression g4 holds only 1-bit black and white pages, not " +
              ADepth(page.bitsPerPixel) + " one (give --mode lineart, or another compression)";
        return false;
    }
    if (compression == TiffCompression::Jpeg && page.bitsPerPixel != 8 && page.bitsPerPixel != 24) {
        why = "--compression jpeg holds only 8-bit samples, not " + ADepth(page.bitsPerPixel) +
              " page";
        return false;
    }
    return true;
}
