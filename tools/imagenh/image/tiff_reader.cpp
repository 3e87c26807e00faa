// TIFF pages read one at a time where they lie, each checked against the file's size
// before its pixels are allocated.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tiff_compression.h"
#include "tiff_layout.h"
#include "tiff_metadata.h"
#include "tiff_pages.h"
#include "tiff_stream.h"

namespace {

// Flipping every bit equals subtracting from the largest value, whatever the sample size: 8-bit 10
// becomes 245, and for 16 bits the byte order does not matter.
void InvertGrey(Page& page) {
    for (uint8_t& byte : page.pixels)
        byte = uint8_t(~byte);
}

// Decodes straight into the page's lines, so the caller must first make sure that a scanline is no
// longer than the page's stride. Lines are taken in order, as compressed strips decode from their
// start. Progress is told every 256 lines and at the last one.
bool ReadStrips(TIFF* tiff, Page& page, const Progress& progress) {
    for (uint32_t y = 0; y < page.height; ++y) {
        if (TIFFReadScanline(tiff, page.Line(y), y, 0) < 0)
            return false;
        if (y % 256 == 255 || y + 1 == page.height)
            progress(double(y + 1) / page.height);
    }
    return true;
}

// Before the pixels are allocated: every strip or tile lies within the file, and its data,
// decoded at the scheme's best ratio, can fill the pixels the header claims.
bool DataFitsFile(TIFF* tiff, const Page& page, uint64_t storedBitsPerPixel, uint64_t fileSize,
                  std::string& why) {
    bool tiled = TIFFIsTiled(tiff);
    uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        uint64_t size = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        // The offset is tested first so that the subtraction cannot wrap, and no sum of offset and
        // size is formed that could overflow.
        if (error || offset > fileSize || size > fileSize - offset) {
            why = "truncated TIFF: image data lies beyond the end of the file";
            return false;
        }
        stored += size; // at most count * fileSize < 2^64
    }
    const uint64_t ratio = MostDecodedPerByte(StoredCompression(tiff));
    // Below 2^31 * 64 * 2^32: PageSizeAcceptable has bounded width and height.
    const uint64_t needed = (uint64_t(page.width) * storedBitsPerPixel + 7) / 8 * page.height;
    // Rounded up: 100x50 pixels of 24 bits need 300 * 50 = 15000 bytes, so at a ratio of 1000 at
    // least 15 must be stored. A ratio of 0 sets no such bound, but a page without strips or tiles
    // is still refused.
    if (count == 0 || (ratio > 0 && stored < (needed + ratio - 1) / ratio)) {
        why = "truncated TIFF: " + std::to_string(stored) +
              " bytes of image data cannot hold the " + std::to_string(page.width) + "x" +
              std::to_string(page.height) + " pixels its header claims";
        return false;
    }
    return true;
}

// Fills `page` from the current directory. On failure `why` is set and the page may be partly
// filled, so the caller should not use it.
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
    // The order matters: the size limit keeps the arithmetic in DataFitsFile from overflowing, and
    // both tests come before memory is taken for sizes that only the header vouches for.
    if (!PageSizeAcceptable(width, height, page.bitsPerPixel, why) ||
        !DataFitsFile(tiff, page, layout.storedBitsPerPixel, fileSize, why) ||
        !AllocatePixels(page, why))
        return false;
    bool read;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool straight = layout.kind == TiffLayout::Kind::Direct && !TIFFIsTiled(tiff) &&
                          (planar == PLANARCONFIG_CONTIG || layout.samples == 1);
    if (!straight) {
        read = ReadConvertedPage(tiff, layout, page, progress, why);
    } else if (TIFFScanlineSize64(tiff) > page.Stride()) {
        why = "corrupt TIFF: bad line size";
        return false;
    } else {
        read = ReadStrips(tiff, page, progress);
    }
    if (!read) {
        // A failed scanline leaves no cause of its own. The text must begin with "corrupt" for
        // Next to put libtiff's message in its place.
        if (why.empty())
            why = "corrupt or truncated TIFF";
        return false;
    }
    if (photometric == PHOTOMETRIC_MINISWHITE &&
        (layout.kind == TiffLayout::Kind::Direct || layout.kind == TiffLayout::Kind::Extra))
        InvertGrey(page);
    page.notes = layout.notes;

    uint16_t unit = RESUNIT_INCH;
    float x = 0, y = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
        // Resolutions are kept per inch: 100 per centimetre becomes 254. Without a unit the
        // numbers stay as they are and the page is marked unitless.
        double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        page.xResolution = x * perInch;
        page.yResolution = y * perInch;
        page.resolutionUnitless = unit == RESUNIT_NONE;
        page.resolutionInCentimetres = unit == RESUNIT_CENTIMETER;
    }
    ReadTiffMetadata(tiff, page.metadata, page.warnings);
    uint32_t profileSize = 0;
    void* profile = nullptr;
    // The profile's memory belongs to libtiff, so the page takes a copy that outlasts the
    // directory.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize)
        page.iccProfile.assign(static_cast<uint8_t*>(profile),
                               static_cast<uint8_t*>(profile) + profileSize);
    return true;
}

} // namespace

// libtiff holds the address of `stream` as its handle, so the state lives on the heap, where it
// stays put, and the destructor closes `tiff` before the state is freed.
struct TiffReader::State {
    TiffStream stream;
    CodecOptions options;
    TIFF* tiff = nullptr;
    size_t count = 0;
    // Pages read successfully so far; above 0, Next must move to another directory first.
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
    // The "m" turns off memory mapping, so data comes through the stream's read callback.
    s.tiff = OpenStream(s.stream, "rm");
    if (!s.tiff) {
        why = "corrupt TIFF: " +
              (s.stream.error.empty() ? std::string("cannot open") : s.stream.error);
        return false;
    }
    // A broken chain of pages shows when it is read, not while it is counted.
    std::string errorBefore = s.stream.error;
    s.count = std::max<tdir_t>(TIFFNumberOfDirectories(s.tiff), 1);
    // Only the first error is kept, and Next reports it once the pages run out; one left over from
    // counting would hide a later cause.
    s.stream.error = errorBefore;
    return true;
}

size_t TiffReader::PageCount() const {
    return state_->count;
}

bool TiffReader::Next(Page& page, const Progress& progress, std::string& why) {
    State& s = *state_;
    why.clear();
    // Opening has already read the first directory, so only later pages advance. After the end or
    // a failure, further calls return false with `why` empty.
    if (s.ended || (s.read > 0 && !TIFFReadDirectory(s.tiff))) {
        // Errors met on the way, even in pages that read, make the file corrupt.
        if (!s.ended && !s.stream.error.empty())
            why = "corrupt TIFF after page " + std::to_string(s.read) + ": " + s.stream.error;
        s.ended = true;
        return false;
    }
    page = Page();
    if (!ReadPage(s.tiff, s.stream.size, page, progress, why, s.options)) {
        // Only causes starting with "corrupt" give way to libtiff's message; others, such as
        // "truncated TIFF: ...", already say what is wrong.
        if (!s.stream.error.empty() && why.rfind("corrupt", 0) == 0)
            why = "corrupt TIFF (page " + std::to_string(s.read + 1) + "): " + s.stream.error;
        s.ended = true;
        return false;
    }
    ++s.read;
    return true;
}
