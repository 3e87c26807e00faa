#include "tiff_compression.h"

#include <tiffio.h>

#include <algorithm>

TiffCompression CompressionOf(const CodecOptions& options, const Page& page) {
    if (options.compression != TiffCompression::Default)
        return options.compression;
    return page.bitsPerPixel == 1 ? TiffCompression::Group4 : TiffCompression::Deflate;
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

// The most bytes one stored byte can decode to: what each scheme's format allows at best,
// with a margin, or 0 for schemes whose data bounds nothing useful (CCITT codes a white
// line in a bit, LZMA a run in a few).
uint64_t MostDecodedPerByte(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS: // 2 bytes make a run of 128
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: // Deflate's longest match, 258 bytes, takes at least 2 bits
        return 1032;
    case COMPRESSION_JPEG: // a Huffman-coded 8x8 block takes at least a bit, 192 RGB bytes
        return 2048;
    case COMPRESSION_LZW:
        // A code of at least 9 bits makes at most the 5119 bytes of libtiff's longest
        // string, old-style codes included.
        return 5119 * 8 / 9 + 1;
    case COMPRESSION_ZSTD: // an RLE block of 4 bytes makes at most 128 KiB
        return 32768;
    default:
        return 0;
    }
}

uint16_t StoredCompression(TIFF* tiff) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    return compression;
}

// The longest stored strip or tile, of a directory whose offsets and sizes were checked.
uint64_t LargestStrile(TIFF* tiff) {
    uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, TIFFGetStrileByteCount(tiff, i));
    return largest;
}
