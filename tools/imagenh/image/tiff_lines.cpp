/*
 * Turns the strips or tiles of a TIFF directory into whole lines with each pixel's samples side by
 * side. Open works out the sizes and allocates the buffers; Next then hands out one line per call
 * and has Fill decode a new band of lines whenever the last one is used up. A band is a row of
 * tiles, a strip of every plane when planes are separate, or else a single scanline. The pointer
 * Next returns lies in a buffer the object owns and later calls overwrite, so a line must be used
 * before the next is asked for.
 */
#include "tiff_lines.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tiff_compression.h"

namespace {

// Buffers no valid page needs more than.
constexpr uint64_t kMostBufferBytes = uint64_t(1) << 31;

uint8_t* Allocate(std::unique_ptr<uint8_t[]>& buffer, uint64_t bytes) {
    if (bytes > kMostBufferBytes)
        return nullptr;
    buffer.reset(new (std::nothrow) uint8_t[size_t(std::max<uint64_t>(bytes, 1))]);
    return buffer.get();
}

} // namespace

bool StoredLines::Open(TIFF* tiff, uint32_t width, uint32_t height, unsigned samples, unsigned bits,
                       std::string& why) {
    tiff_ = tiff;
    width_ = width;
    height_ = height;
    samples_ = samples;
    bits_ = bits;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // With one sample per pixel, separate planes are stored just like joined samples, so the
    // simpler path serves.
    separate_ = planar == PLANARCONFIG_SEPARATE && samples > 1;
    tiled_ = TIFFIsTiled(tiff) != 0;
    // Next joins planes by copying whole bytes, which cannot place samples smaller than a byte.
    if (separate_ && bits % 8 != 0) {
        why =
            "unsupported TIFF layout (separate planes of " + std::to_string(bits) + "-bit samples)";
        return false;
    }
    lineBytes_ = (uint64_t(width) * samples * bits + 7) / 8;
    planeBytes_ = separate_ ? uint64_t(width) * bits / 8 : lineBytes_;
    const uint64_t expected = separate_ ? planeBytes_ : lineBytes_;
    if (tiled_) {
        uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const uint64_t tileSize = TIFFTileSize64(tiff);
        tileRow_ = TIFFTileRowSize64(tiff);
        const uint64_t ratio = MostDecodedPerByte(StoredCompression(tiff));
        // A width that is a multiple of 16 puts each tile's left edge on a byte boundary even for
        // 1-bit samples, and the exact row size keeps the copies in Fill within the tile.
        if (tileWidth_ == 0 || tileHeight == 0 || tileWidth_ % 16 != 0 || tileSize == 0 ||
            tileRow_ * tileHeight > tileSize || tileSize > kMostBufferBytes ||
            tileRow_ != (uint64_t(tileWidth_) * (separate_ ? 1 : samples) * bits + 7) / 8) {
            why = "corrupt TIFF: bad tile size";
            return false;
        }
        // Checked before the tile is allocated: at a ratio of 1000, a tile of 1,000,000 bytes
        // needs 1000 stored ones. A ratio of 0 skips the check.
        if (ratio > 0 && tileSize / ratio > LargestStrile(tiff)) {
            why = "truncated TIFF: no tile holds the data of a " + std::to_string(tileWidth_) +
                  "x" + std::to_string(tileHeight) + " tile";
            return false;
        }
        bandRows_ = std::min(tileHeight, height);
        // Left uncleared: only what is decoded into it is ever touched.
        if (!Allocate(tile_, tileSize)) {
            why = "not enough memory for a " + std::to_string(tileWidth_) + "x" +
                  std::to_string(tileHeight) + " tile";
            return false;
        }
    } else {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // The default RowsPerStrip is the largest 32-bit number, hence the cut to the page's
        // height.
        bandRows_ = separate_ ? std::min(std::max(rowsPerStrip, 1u), height) : 1;
        const uint32_t stripsPerPlane = (height + bandRows_ - 1) / bandRows_;
        // Fill computes strip numbers from this count: 100 lines in strips of 30 make 4 strips per
        // plane, so 12 for three planes.
        if (TIFFScanlineSize64(tiff) != expected ||
            (separate_ && TIFFNumberOfStrips(tiff) != samples * stripsPerPlane)) {
            why = "corrupt TIFF: bad strips for its layout";
            return false;
        }
    }
    if ((!Allocate(band_, lineBytes_ * bandRows_) || !Allocate(line_, lineBytes_))) {
        why = "not enough memory for the lines of the page";
        return false;
    }
    return true;
}

// `first` must be a multiple of bandRows_, as it is when Next calls. The last band may be shorter,
// but planes stay bandRows_ lines apart in the buffer.
bool StoredLines::Fill(uint32_t first) {
    const uint32_t rows = std::min(bandRows_, height_ - first);
    const unsigned planes = separate_ ? samples_ : 1;
    for (unsigned plane = 0; plane < planes; ++plane) {
        // The band holds each plane's lines one after the other.
        uint8_t* target = band_.get() + plane * planeBytes_ * bandRows_;
        if (!tiled_) {
            if (!separate_)
                return TIFFReadScanline(tiff_, target, first, 0) >= 0;
            const uint32_t strip =
                plane * ((height_ + bandRows_ - 1) / bandRows_) + first / bandRows_;
            if (TIFFReadEncodedStrip(tiff_, strip, target, tmsize_t(planeBytes_ * rows)) < 0)
                return false;
            continue;
        }
        for (uint32_t x = 0; x < width_; x += tileWidth_) {
            if (TIFFReadTile(tiff_, tile_.get(), x, first, 0, uint16_t(plane)) < 0)
                return false;
            const uint64_t start = (uint64_t(x) * (separate_ ? 1 : samples_) * bits_) / 8;
            // The last tile may reach past the page's right edge: for 8-bit grey 20 pixels wide in
            // tiles of 16, the second starts at byte 16 and gives only 4 bytes.
            const uint64_t count = std::min(tileRow_, planeBytes_ - start);
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(target + row * planeBytes_ + start, tile_.get() + row * tileRow_,
                            size_t(count));
        }
    }
    return true;
}

// Null means either the end of the page or a failed read; after a failure y_ has not moved on.
const uint8_t* StoredLines::Next() {
    if (y_ >= height_)
        return nullptr;
    const uint32_t row = y_ % bandRows_;
    if (row == 0 && !Fill(y_))
        return nullptr;
    ++y_;
    if (!separate_)
        return band_.get() + row * lineBytes_;
    const unsigned sampleBytes = bits_ / 8;
    for (unsigned plane = 0; plane < samples_; ++plane) {
        const uint8_t* source = band_.get() + (plane * bandRows_ + row) * planeBytes_;
        // For 16-bit RGB, the plane 2 sample of pixel 1 goes to byte (1 * 3 + 2) * 2 = 10.
        for (uint32_t x = 0; x < width_; ++x)
            std::memcpy(line_.get() + (size_t(x) * samples_ + plane) * sampleBytes,
                        source + size_t(x) * sampleBytes, sampleBytes);
    }
    return line_.get();
}
