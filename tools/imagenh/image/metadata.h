// What a file says about its image besides pixels, resolution and colour profile, carried
// from input to output as far as the output's format holds it.
#ifndef IMAGENH_TOOL_METADATA_H
#define IMAGENH_TOOL_METADATA_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A PNG text chunk. TIFF's descriptive tags, and those of the first directory of PNG's
// eXIf, travel as entries under the keywords that name them in PNG ("Description",
// "Software", "Author", ...; see descriptive_tags.h).
struct TextEntry {
    // tEXt, zTXt, iTXt; Exif for a tag of eXIf's first directory, which PNG keeps there.
    enum class Kind { Plain, Compressed, International, Exif };
    Kind kind = Kind::Plain;
    bool compressed = false; // an iTXt whose text is compressed
    std::string keyword;
    std::string text;                        // Latin-1 in tEXt and zTXt, UTF-8 in iTXt
    std::string language, translatedKeyword; // iTXt only
};

// One entry of a TIFF directory, its value in host byte order.
struct ExifEntry {
    uint16_t tag = 0;
    uint16_t type = 0; // the TIFF field type (1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL ...)
    uint32_t count = 0;
    Bytes value;
};

// How PNG's colour chunks describe the samples, as the chunks hold it: gAMA and cHRM in
// units of 1/100000, sRGB's rendering intent, cICP's four codes.
struct ColourDescription {
    uint32_t gamma = 0; // 0 when there is no gAMA
    bool hasChromaticities = false;
    uint32_t white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {}; // x, y
    int srgbIntent = -1;                                              // -1 when there is no sRGB
    bool hasCicp = false;
    uint8_t cicp[4] = {};    // primaries, transfer, matrix, full range
    std::string profileName; // iCCP's name for the page's profile
    bool Empty() const { return !gamma && !hasChromaticities && srgbIntent < 0 && !hasCicp; }
};

struct Metadata {
    uint16_t orientation = 0; // TIFF Orientation, 1 to 8; 0 when the file gives none
    std::vector<TextEntry> text;
    std::string pageName;                               // TIFF PageName
    Bytes xmp;                                          // the XMP packet
    std::vector<ExifEntry> exif, gps, interoperability; // the EXIF tree's directories
    // Tags of the main directory (TIFF) or eXIf's first directory (PNG) that neither
    // describe the layout nor travel elsewhere here, such as HostComputer or Rating.
    std::vector<ExifEntry> primary;
    ColourDescription colour; // PNG's colour chunks; the ICC profile is the page's
};

#endif
