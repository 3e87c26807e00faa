// How the samples of a TIFF page are stored, and the reading of the layouts that do not
// decode straight into a page's lines: tiles, separate planes, palettes, 2- and 4-bit grey,
// extra samples and YCbCr.
#ifndef IMAGENH_TOOL_TIFF_LAYOUT_H
#define IMAGENH_TOOL_TIFF_LAYOUT_H

#include <tiffio.h>

#include <string>
#include <vector>

#include "codecs.h"

struct TiffLayout {
    // Direct: lines hold the samples as the page does (grey 1, 8, 16 bits; RGB 8, 16 bits).
    // Extra: grey or RGB with samples after the colours, alpha among them or not.
    enum class Kind { Direct, Palette, PackedGrey, Extra, YCbCr };
    Kind kind = Kind::Direct;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t bits = 1, samples = 1;
    unsigned colours = 1;            // Direct and Extra
    int alphaSample = -1;            // Extra: the sample composited with --flatten, or -1
    bool premultiplied = false;      // of that alpha
    std::vector<std::string> notes;  // what reading the layout leaves out
    uint32_t bitsPerPixel = 0;       // of the page it makes
    uint64_t storedBitsPerPixel = 0; // in the file, uncompressed; at least this when subsampled
};

// The layout of the current directory, in strips or tiles, its samples together or in
// planes; false with `why` for one the tool cannot read, or alpha without `options.flatten`.
bool ReadLayout(TIFF* tiff, const CodecOptions& options, TiffLayout& layout, std::string& why);

// Reads a page of a layout other than Direct into `page`, whose pixels are allocated.
bool ReadConvertedPage(TIFF* tiff, const TiffLayout& layout, Page& page, const Progress& progress,
                       std::string& why);

#endif
