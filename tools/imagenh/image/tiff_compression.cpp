#include "tiff_compression.h"

#include <tiffio.h>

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
