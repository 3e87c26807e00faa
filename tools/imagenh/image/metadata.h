// What a file says about its image besides pixels, resolution and colour profile, carried
// from input to output as far as the output's format holds it.
#ifndef IMAGENH_TOOL_METADATA_H
#define IMAGENH_TOOL_METADATA_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A PNG text chunk. TIFF's descriptive tags travel as entries under the keywords that name
// them in PNG ("Description", "Software", "Author", ...; see tiff_codec.cpp).
struct TextEntry {
    enum class Kind { Plain, Compressed, International }; // tEXt, zTXt, iTXt
    Kind kind = Kind::Plain;
    bool compressed = false; // an iTXt whose text is compressed
    std::string keyword;
    std::string text;                        // Latin-1 in tEXt and zTXt, UTF-8 in iTXt
    std::string language, translatedKeyword; // iTXt only
};

// One entry of TIFF's EXIF directory, its value in host byte order.
struct ExifEntry {
    uint16_t tag = 0;
    uint16_t type = 0; // the TIFF field type (1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL ...)
    uint32_t count = 0;
    Bytes value;
};

struct Metadata {
    uint16_t orientation = 0; // TIFF Orientation, 1 to 8; 0 when the file gives none
    std::vector<TextEntry> text;
    Bytes xmp; // the XMP packet
    std::vector<ExifEntry> exif;
};

#endif
