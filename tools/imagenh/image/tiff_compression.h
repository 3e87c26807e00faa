// The TIFF compressions the tool writes, as options name them and as libtiff numbers them.
#ifndef IMAGENH_TOOL_TIFF_COMPRESSION_H
#define IMAGENH_TOOL_TIFF_COMPRESSION_H

#include <cstdint>

#include "codecs.h"

// The compression a page is written with: the one asked for, or the default for its depth.
TiffCompression CompressionOf(const CodecOptions& options, const Page& page);
// libtiff's number for a compression.
uint16_t SchemeOf(TiffCompression compression);

#endif
