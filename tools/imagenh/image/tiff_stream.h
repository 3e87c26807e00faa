// libtiff's client I/O over a read-only buffer, a growing output buffer, or an open file
// from an offset on, with per-handle error handlers so that files can be read and written
// on several threads at once.
#ifndef IMAGENH_TOOL_TIFF_STREAM_H
#define IMAGENH_TOOL_TIFF_STREAM_H

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "io/writeback.h"
#include "metadata.h"

struct TiffStream {
    const uint8_t* data = nullptr;
    Bytes* output = nullptr;
    int descriptor = -1;
    uint64_t origin = 0;
    uint64_t size = 0;
    uint64_t position = 0;
    std::string error;              // the first error libtiff reported on the handle
    Writeback* writeback = nullptr; // told how far an open file has been written
};

// A libtiff handle over `stream`, which outlives it; `mode` as for TIFFOpen.
TIFF* OpenStream(TiffStream& stream, const char* mode);

#endif
