// The TIFF compressions the tool writes, as options name them and as libtiff numbers them.
#ifndef IMAGENH_TOOL_TIFF_COMPRESSION_H
#define IMAGENH_TOOL_TIFF_COMPRESSION_H

#include <tiffio.h>

#include <cstdint>

#include "codecs.h"

// The compression a page is written with: the one asked for, or the default for its depth.
TiffCompression CompressionOf(const CodecOptions& options, const Page& page);
// libtiff's number for a compression.
uint16_t SchemeOf(TiffCompression compression);

// The most bytes one stored byte can decode to in libtiff's `compression`, or 0 when the
// scheme bounds nothing useful.
uint64_t MostDecodedPerByte(uint16_t compression);
// The compression of the current directory.
uint16_t StoredCompression(TIFF* tiff);
// The longest stored strip or tile of the current directory.
uint64_t LargestStrile(TIFF* tiff);

#endif
