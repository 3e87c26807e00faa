// TIFF pages written straight into a file or a buffer. A page's strips are compressed on
// several threads, each through a libtiff handle of its own, and written in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "bands.h"
#include "io/file_io.h"
#include "profile_space.h"
#include "tiff_colour.h"
#include "tiff_compression.h"
#include "tiff_metadata.h"
#include "tiff_pages.h"
#include "tiff_stream.h"

namespace {

// Strips of about 256 KiB: enough of them to spread a page over the threads, each long
// enough for Deflate to find its matches.
constexpr uint64_t kStripBytes = uint64_t(1) << 18;

// On scanned pages, whose sensor noise leaves Deflate few long matches, level 3 makes files
// a few percent larger than the usual level 6 in a quarter of the time.
constexpr int kDeflateLevel = 3;

// JPEG strips hold whole blocks of 8 lines.
uint32_t RowsPerStrip(const Page& page, const CodecOptions& options) {
    uint64_t lineBytes = (uint64_t(page.width) * page.bitsPerPixel + 7) / 8;
    uint64_t rows = std::max<uint64_t>(1, kStripBytes / lineBytes);
    if (CompressionOf(options, page) == TiffCompression::Jpeg)
        rows = (rows + 7) / 8 * 8;
    return uint32_t(std::min<uint64_t>(page.height, rows));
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

// Uncompressed strips of lines that lie end to end in the page are the page's own bytes,
// as the encoder would copy them; 1-bit lines are stored inverted.
bool IsStoredAsItIs(const Page& page, const CodecOptions& options) {
    return CompressionOf(options, page) == TiffCompression::None && page.bitsPerPixel != 1 &&
           page.Stride() == (uint64_t(page.width) * page.bitsPerPixel + 7) / 8;
}

bool WriteLinesAsStrips(TIFF* tiff, const Page& page, uint32_t rowsPerStrip, uint32_t strips,
                        const Progress& progress) {
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const uint32_t first = strip * rowsPerStrip;
        const uint32_t count = std::min(rowsPerStrip, page.height - first);
        // libtiff takes a raw strip's bytes as they are, without writing to them.
        void* lines = const_cast<uint8_t*>(page.Line(first));
        if (TIFFWriteRawStrip(tiff, strip, lines, tmsize_t(count) * page.Stride()) < 0)
            return false;
        progress(double(strip + 1) / strips);
    }
    return true;
}

// Compresses the strips a few per thread at a time and writes them in order, so that only
// those few are held at once: two per thread, and no more than about 8 MiB of them however
// many threads there are, each thread holding a copy of its strip's lines as well.
bool WriteStrips(TIFF* tiff, const Page& page, uint32_t rowsPerStrip, unsigned threads,
                 const CodecOptions& options, const Progress& progress, std::string& why) {
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    if (IsStoredAsItIs(page, options))
        return WriteLinesAsStrips(tiff, page, rowsPerStrip, strips, progress);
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
        const bool perCentimetre = page.resolutionInCentimetres && !page.resolutionUnitless;
        const double perUnit = perCentimetre ? 1 / 2.54 : 1;
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     page.resolutionUnitless ? RESUNIT_NONE
                     : perCentimetre         ? RESUNIT_CENTIMETER
                                             : RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(page.xResolution * perUnit));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(page.yResolution * perUnit));
    }
    WriteTiffMetadata(tiff, page.metadata);
    if (ProfileFitsPage(page.iccProfile, page))
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(page.iccProfile.size()),
                     page.iccProfile.data());
    else
        WriteTiffColour(tiff, page);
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
                          const CodecOptions& options, Writeback* writeback) {
    State& s = *state_;
    s.options = options;
    off_t position = 0;
    if (SeeksFreely(descriptor, position)) {
        s.stream.descriptor = descriptor;
        s.stream.origin = uint64_t(position);
        s.stream.writeback = writeback;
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
