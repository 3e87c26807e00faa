/*
 * Recognises image formats by their first bytes or by name, and hands pages to the codec that
 * reads or writes them. Decoding goes by the content alone, so a wrong file extension does no harm
 * there. EncodeImage itself checks only the number of pages; whether a page's depth suits the
 * format is a separate question for PageFitsFormat.
 */
#include "codecs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

bool DetectFormat(const Bytes& data, ImageFormat& format) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() >= sizeof png && std::memcmp(data.data(), png, sizeof png) == 0) {
        format = ImageFormat::Png;
        return true;
    }
    // II means little-endian and MM big-endian, and the number after it is stored in that order:
    // 42 for classic TIFF, 43 for BigTIFF. Hence 42 0 after II but 0 42 after MM.
    if (data.size() >= 4 &&
        ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
        format = ImageFormat::Tiff;
        return true;
    }
    // Start of image, then the first marker.
    if (data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        format = ImageFormat::Jpeg;
        return true;
    }
    // P1 to P6 all give the general Pnm; the narrower Pbm, Pgm and Ppm come only from names.
    if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6') {
        format = ImageFormat::Pnm;
        return true;
    }
    return false;
}

bool FormatFromName(std::string name, ImageFormat& format) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // unsigned char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const struct {
        const char* name;
        ImageFormat format;
    } names[] = {
        {"png", ImageFormat::Png},  {"tif", ImageFormat::Tiff},  {"tiff", ImageFormat::Tiff},
        {"jpg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg}, {"pnm", ImageFormat::Pnm},
        {"pbm", ImageFormat::Pbm},  {"pgm", ImageFormat::Pgm},   {"ppm", ImageFormat::Ppm}};
    for (const auto& entry : names) {
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

bool FormatFromPath(const std::string& path, ImageFormat& format) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "scans.v2/page" has no extension. A path
    // ending in a dot passes here but fails as an empty name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return FormatFromName(path.substr(dot + 1), format);
}

// FormatFromName maps each of these, without its dot, back to the same format.
std::string FormatExtension(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return ".png";
    case ImageFormat::Tiff:
        return ".tif";
    case ImageFormat::Jpeg:
        return ".jpg";
    case ImageFormat::Pnm:
        return ".pnm";
    case ImageFormat::Pbm:
        return ".pbm";
    case ImageFormat::Pgm:
        return ".pgm";
    case ImageFormat::Ppm:
        return ".ppm";
    }
    return "";
}

bool FormatHoldsPages(ImageFormat format) {
    // Works by exclusion, so a format added to the enum counts as holding several pages until it
    // is named here.
    return format != ImageFormat::Png && format != ImageFormat::Jpeg;
}

bool FormatIsPnm(ImageFormat format) {
    return format == ImageFormat::Pnm || format == ImageFormat::Pbm || format == ImageFormat::Pgm ||
           format == ImageFormat::Ppm;
}

bool PageFitsFormat(ImageFormat format, const CodecOptions& options, const Page& page,
                    std::string& why) {
    // For TIFF the answer depends on the compression chosen in options; PNG and the PNM kinds pass
    // here at any depth.
    if (format == ImageFormat::Tiff)
        return CompressionFits(options, page, why);
    if (format != ImageFormat::Jpeg || page.bitsPerPixel == 8 || page.bitsPerPixel == 24)
        return true;
    why = "JPEG holds only 8-bit grey and 24-bit RGB pages, not " + ADepth(page.bitsPerPixel) +
          " one (" + (page.bitsPerPixel == 1 ? "give --mode gray" : "give --depth 8") +
          ", or write PNG or TIFF)";
    return false;
}

bool DecodeImage(const Bytes& data, std::vector<Page>& pages, std::string& why,
                 const CodecOptions& options) {
    ImageFormat format;
    if (data.empty()) {
        why = "the file is empty";
        return false;
    }
    if (!DetectFormat(data, format)) {
        why = "not a PNG, TIFF, JPEG or PNM image";
        return false;
    }
    // Cleared only once the format is known: an empty or unrecognised file leaves the caller's
    // pages alone, while a codec failure after this has already lost them.
    pages.clear();
    switch (format) {
    case ImageFormat::Png:
        return DecodePng(data, pages, why, options);
    case ImageFormat::Tiff:
        return DecodeTiff(data, pages, why, options);
    case ImageFormat::Jpeg:
        return DecodeJpeg(data, pages, why);
    default:
        return DecodePnm(data, pages, why);
    }
}

bool EncodeImage(ImageFormat format, const std::vector<Page>& pages, Bytes& out, std::string& why,
                 const CodecOptions& options) {
    out.clear();
    // PNG and JPEG encode only the front page, so without this test the others would be dropped
    // silently. pages must not be empty, since front() on an empty vector is undefined.
    if (pages.size() > 1 && !FormatHoldsPages(format)) {
        why = std::string(format == ImageFormat::Png ? "PNG" : "JPEG") +
              " holds one page and the image has " + std::to_string(pages.size()) +
              " (write TIFF or PNM instead)";
        return false;
    }
    switch (format) {
    case ImageFormat::Png:
        return EncodePng(pages.front(), out, why, options);
    case ImageFormat::Tiff:
        return EncodeTiff(pages, out, why, options);
    case ImageFormat::Jpeg:
        return EncodeJpeg(pages.front(), out, why, options);
    // Passes format on, so that EncodePnm can tell the four PNM kinds apart.
    default:
        return EncodePnm(format, pages, out, why);
    }
}
