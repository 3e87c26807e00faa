// PNG through libpng. libpng reports errors by longjmp, so every function that holds a
// setjmp point keeps only plain data; buffers are allocated by the callers around them.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "codecs.h"
#include "exif_directory.h"
#include "flatten.h"
#include "png_colour.h"
#include "png_text.h"
#include "profile_space.h"
#include "software.h"

namespace {

const uint64_t kMostDeflateRatio = 1032;

struct PngContext {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    Bytes* output = nullptr;
    char message[256] = "";
    char warning[256] = "";        // the last warning, which tells why libpng refused a profile
    char profileWarning[256] = ""; // the last about an iCCP chunk read, which libpng then drops
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->warning, sizeof context->warning, "%s", message);
    if (std::strncmp(message, "iCCP", 4) == 0)
        std::snprintf(context->profileWarning, sizeof context->profileWarning, "%s", message);
}

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->size - context->position < length)
        png_error(png, "the file is truncated");
    std::memcpy(target, context->data + context->position, length);
    context->position += length;
}

void WriteToMemory(png_structp png, png_bytep source, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        context->output->insert(context->output->end(), source, source + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored)
        png_error(png, "not enough memory for the encoded image");
}

void FlushMemory(png_structp) {}

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    bool transparency = false;
    bool greyPalette = false;        // a palette whose every entry is grey
    uint32_t storedBitsPerPixel = 0; // as the file packs them, before any expansion
};

// The page a PNG makes: palettes become RGB, or grey when the palette is; alpha (a channel
// or tRNS) is composited over white.
struct PngLayout {
    uint32_t bitsPerPixel = 0;
    unsigned colours = 1, sampleBits = 8;
    bool alpha = false;
};

bool ReadHeader(png_structp png, png_infop info, PngHeader& header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    // Chunks that the page does not use are skipped unread: libpng would otherwise make a
    // buffer as large as some of them claim to be (sPLT up to 2 GiB) before reading them.
    // Text chunks are kept raw, within libpng's limit on a chunk (8 MB by default), and
    // inflated under limits of their own.
    static const png_byte kUsedChunks[] = "pHYs\0iCCP\0eXIf";
    static const png_byte kRawChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsedChunks, 3);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kRawChunks, 3);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunkNames, kColourChunkCount);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colorType,
                 nullptr, nullptr, nullptr);
    header.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header.storedBitsPerPixel = uint32_t(header.bitDepth) * png_get_channels(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (header.colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &entries)) {
        header.greyPalette = true;
        for (int i = 0; i < entries; ++i)
            header.greyPalette = header.greyPalette && palette[i].red == palette[i].green &&
                                 palette[i].red == palette[i].blue;
    }
    return true;
}

// Sets up the row transformations. libpng allocates and clears its row buffers here, as
// wide as the header claims, so this runs only once the page size has been accepted.
bool PrepareRows(png_structp png, png_infop info, const PngHeader& header,
                 const PngLayout& layout) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        // Exact for grey entries, which are all that a grey palette has.
        if (header.greyPalette)
            png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, -1, -1);
    }
    if ((header.colorType & PNG_COLOR_MASK_COLOR) == 0 && header.bitDepth < 8 &&
        layout.bitsPerPixel != 1)
        png_set_expand_gray_1_2_4_to_8(png);
    if (header.transparency)
        png_set_tRNS_to_alpha(png);
    if (header.bitDepth == 16) {
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) == 1)
            png_set_swap(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool PlanLayout(const PngHeader& header, const CodecOptions& options, PngLayout& layout,
                std::string& why) {
    layout.alpha = header.transparency || (header.colorType & PNG_COLOR_MASK_ALPHA);
    if (layout.alpha && !options.flatten) {
        why = std::string(header.transparency ? "images with transparency (tRNS) are not supported"
                                              : "images with an alpha channel are not supported") +
              " (give --flatten to composite them over white)";
        return false;
    }
    bool palette = header.colorType == PNG_COLOR_TYPE_PALETTE;
    layout.colours = palette                                     ? (header.greyPalette ? 1 : 3)
                     : (header.colorType & PNG_COLOR_MASK_COLOR) ? 3
                                                                 : 1;
    layout.sampleBits = header.bitDepth == 16 ? 16 : 8;
    bool bilevel = header.colorType == PNG_COLOR_TYPE_GRAY && header.bitDepth == 1 && !layout.alpha;
    layout.bitsPerPixel = bilevel ? 1 : layout.colours * layout.sampleBits;
    return true;
}

// pHYs holds whole pixels per metre, which no whole dpi value gives exactly; the dpi with
// the fewest decimals (up to two) that rounds to the stored value is taken as it was meant.
double DotsPerInch(png_uint_32 pixelsPerMetre) {
    double dpi = pixelsPerMetre * 0.0254;
    for (double step : {1.0, 10.0, 100.0}) {
        double candidate = std::round(dpi * step) / step;
        if (std::lround(candidate / 0.0254) == long(pixelsPerMetre))
            return candidate;
    }
    return dpi;
}

// pHYs without a unit holds whole numbers whose ratio is the pixels' aspect; a fractional
// pair is scaled up until the smaller is 1000, which keeps the ratio to 0.1%.
double AspectScale(const Page& page) {
    double smaller = std::min(page.xResolution, page.yResolution);
    bool whole = page.xResolution == std::floor(page.xResolution) &&
                 page.yResolution == std::floor(page.yResolution);
    return whole ? 1 : 1000 / smaller;
}

const char kXmpKeyword[] = "XML:com.adobe.xmp";

// Text and colour chunks, which libpng keeps raw.
bool ReadRawChunks(png_structp png, png_infop info, Page& page, std::string& why) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    PngTextReader text;
    for (int i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(chunks[i].name);
        text.Read(name, chunks[i].data, chunks[i].size, page.metadata);
        if (!ReadColourChunk(name, chunks[i].data, chunks[i].size, page.metadata.colour, why))
            return false;
    }
    for (std::string& warning : text.Warnings())
        page.warnings.push_back(std::move(warning));
    return true;
}

// The chunks for a page's text and XMP; they point into `metadata` and `xmp` (the packet
// as text: libpng measures texts to their terminating zero), which outlive them.
std::vector<png_text> TextChunks(const Metadata& metadata, const std::string& xmp,
                                 const std::string& software) {
    std::vector<png_text> chunks;
    bool exifSoftware = false;
    for (const TextEntry& entry : metadata.text) {
        // eXIf carries its own; this tool's name replaces the input's.
        exifSoftware =
            exifSoftware || (entry.kind == TextEntry::Kind::Exif && entry.keyword == "Software");
        if (entry.kind == TextEntry::Kind::Exif || entry.keyword == "Software")
            continue;
        png_text chunk = {};
        chunk.key = const_cast<char*>(entry.keyword.c_str());
        chunk.text = const_cast<char*>(entry.text.c_str());
        switch (entry.kind) {
        case TextEntry::Kind::Plain:
            chunk.compression = PNG_TEXT_COMPRESSION_NONE;
            chunk.text_length = entry.text.size();
            break;
        case TextEntry::Kind::Compressed:
            chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
            chunk.text_length = entry.text.size();
            break;
        case TextEntry::Kind::International:
            chunk.compression =
                entry.compressed ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
            chunk.itxt_length = entry.text.size();
            chunk.lang = const_cast<char*>(entry.language.c_str());
            chunk.lang_key = const_cast<char*>(entry.translatedKeyword.c_str());
            break;
        case TextEntry::Kind::Exif:
            break;
        }
        chunks.push_back(chunk);
    }
    if (!exifSoftware) {
        png_text chunk = {};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>("Software");
        chunk.text = const_cast<char*>(software.c_str());
        chunk.text_length = software.size();
        chunks.push_back(chunk);
    }
    if (!xmp.empty()) {
        // XMP's own rule: an uncompressed iTXt, so that scanners of the file find the packet.
        png_text chunk = {};
        chunk.compression = PNG_ITXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(kXmpKeyword);
        chunk.text = const_cast<char*>(xmp.c_str());
        chunk.itxt_length = xmp.size();
        chunk.lang = const_cast<char*>("");
        chunk.lang_key = const_cast<char*>("");
        chunks.push_back(chunk);
    }
    return chunks;
}

// What goes into a PNG besides its pixels and resolution, made before the setjmp point.
struct PngExtras {
    std::vector<png_text> texts;
    Bytes exif;
    std::vector<RawChunk> colour;
    std::vector<png_unknown_chunk> chunks; // point into `colour`
    bool embed = false;                    // the page's profile
};

bool WriteAll(png_structp png, png_infop info, const Page& page, png_bytepp rows, PngExtras& extras,
              int level, bool& profileRefused) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // A profile the colour system takes is embedded as it is: libpng's own checks of its
    // header and tags (a PCS illuminant a rounding away from D50, ...) only warn.
    png_set_benign_errors(png, 1);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    if (level >= 0)
        png_set_compression_level(png, level);
    int colorType = page.IsRgb() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    int bitDepth = page.bitsPerPixel == 1 ? 1 : (page.bitsPerPixel % 16 == 0) ? 16 : 8;
    png_set_IHDR(png, info, page.width, page.height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (page.xResolution > 0 && page.yResolution > 0) {
        double perUnit = page.resolutionUnitless ? AspectScale(page) : 1 / 0.0254;
        png_set_pHYs(png, info, png_uint_32(std::max(1L, std::lround(page.xResolution * perUnit))),
                     png_uint_32(std::max(1L, std::lround(page.yResolution * perUnit))),
                     page.resolutionUnitless ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
    }
    if (!extras.texts.empty())
        png_set_text(png, info, extras.texts.data(), int(extras.texts.size()));
    if (!extras.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(extras.exif.size()), extras.exif.data());
    if (extras.embed) {
        const std::string& name = page.metadata.colour.profileName;
        png_set_iCCP(png, info, name.empty() ? "ICC profile" : name.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, page.iccProfile.data(),
                     png_uint_32(page.iccProfile.size()));
        // Dropped with a warning when libpng finds the profile unusable.
        profileRefused = !png_get_valid(png, info, PNG_INFO_iCCP);
        if (profileRefused)
            return false;
    }
    if (!extras.chunks.empty()) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunkNames,
                                    kColourChunkCount);
        png_set_unknown_chunks(png, info, extras.chunks.data(), int(extras.chunks.size()));
    }
    png_write_info(png, info);
    if (bitDepth == 16) {
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) == 1)
            png_set_swap(png);
    }
    png_write_image(png, rows);
    // Without the info: libpng would write eXIf a second time, after the pixels.
    png_write_end(png, nullptr);
    return true;
}

} // namespace

namespace {

// The page a header makes: its size accepted and its pixels allocated.
bool AcceptHeader(const PngHeader& header, const PngLayout& layout, size_t fileSize, Page& page,
                  std::string& why) {
    if (!PageSizeAcceptable(header.width, header.height, layout.bitsPerPixel, why) ||
        (layout.alpha && !PageSizeAcceptable(header.width, header.height,
                                             (layout.colours + 1) * layout.sampleBits, why)))
        return false;
    // Deflate never packs more than about 1032 bytes into one, so a file this short cannot
    // hold the image its header claims: refused before the pixels are allocated.
    if (LineStride(header.width, header.storedBitsPerPixel) * header.height / kMostDeflateRatio >
        fileSize) {
        why = "truncated PNG: " + std::to_string(fileSize) + " bytes cannot hold the " +
              std::to_string(header.width) + "x" + std::to_string(header.height) +
              " pixels its header claims";
        return false;
    }
    page.bitsPerPixel = layout.bitsPerPixel;
    page.width = header.width;
    page.height = header.height;
    return AllocatePixels(page, why);
}

// Rows with alpha are read whole (interlaced rows come in several passes) and then
// flattened; the others straight into the page's lines.
bool ReadPixels(png_structp png, png_infop info, const PngHeader& header, const PngLayout& layout,
                const PngContext& context, Page& page, std::string& why) {
    if (!PrepareRows(png, info, header, layout)) {
        why = std::string("corrupt PNG: ") + context.message;
        return false;
    }
    std::unique_ptr<uint8_t[]> alphaRows;
    uint64_t alphaStride = 0;
    if (layout.alpha) {
        alphaStride = uint64_t(header.width) * (layout.colours + 1) * layout.sampleBits / 8;
        alphaRows.reset(new (std::nothrow) uint8_t[alphaStride * header.height]);
        if (!alphaRows || png_get_rowbytes(png, info) != alphaStride) {
            why = alphaRows ? "corrupt PNG: unexpected row size"
                            : "not enough memory to flatten the image";
            return false;
        }
    }
    std::vector<png_bytep> rows(page.height);
    for (uint32_t y = 0; y < page.height; ++y)
        rows[y] = layout.alpha ? alphaRows.get() + y * alphaStride : page.Line(y);
    if (!ReadRows(png, info, rows.data())) {
        why = std::string("corrupt PNG: ") + context.message;
        return false;
    }
    if (layout.alpha)
        for (uint32_t y = 0; y < page.height; ++y)
            FlattenLine(rows[y], page.Line(y), page.width, layout.colours, layout.sampleBits,
                        false);
    return true;
}

// Resolution, text, EXIF and the colour description, once the chunks after the pixels are in.
bool ReadDescription(png_structp png, png_infop info, const PngContext& context, Page& page,
                     std::string& why) {
    png_uint_32 xPpm = 0, yPpm = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPpm, &yPpm, &unit) && xPpm > 0 && yPpm > 0) {
        page.resolutionUnitless = unit != PNG_RESOLUTION_METER;
        page.xResolution = page.resolutionUnitless ? xPpm : DotsPerInch(xPpm);
        page.yResolution = page.resolutionUnitless ? yPpm : DotsPerInch(yPpm);
    }
    if (!ReadRawChunks(png, info, page, why))
        return false;
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    // A damaged block is left behind, not the image, and the user is told.
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif &&
        !ReadExifBlock(exif, exifSize, page.metadata))
        page.warnings.push_back("left out a damaged eXIf chunk");
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && length > 0) {
        page.iccProfile.assign(profile, profile + length);
        page.metadata.colour.profileName = name ? name : "";
    } else if (context.profileWarning[0]) {
        page.warnings.push_back(std::string("left out a colour profile libpng cannot use (") +
                                context.profileWarning + ")");
    }
    return true;
}

} // namespace

bool DecodePng(const Bytes& data, std::vector<Page>& pages, std::string& why,
               const CodecOptions& options) {
    PngContext context;
    context.data = data.data();
    context.size = data.size();
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "not enough memory to read PNG";
        return false;
    }
    png_set_read_fn(png, &context, ReadFromMemory);
    Page page;
    PngHeader header;
    PngLayout layout;
    bool ok = ReadHeader(png, info, header);
    if (!ok)
        why = std::string("corrupt PNG: ") + context.message;
    ok = ok && PlanLayout(header, options, layout, why) &&
         AcceptHeader(header, layout, data.size(), page, why) &&
         ReadPixels(png, info, header, layout, context, page, why);
    ok = ok && ReadDescription(png, info, context, page, why);
    if (ok)
        pages.push_back(std::move(page));
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool EncodePng(const Page& page, Bytes& out, std::string& why, const CodecOptions& options) {
    PngContext context;
    context.output = &out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        why = "not enough memory to write PNG";
        return false;
    }
    png_set_write_fn(png, &context, WriteToMemory, FlushMemory);
    std::vector<png_bytep> rows(page.height);
    for (uint32_t y = 0; y < page.height; ++y)
        rows[y] = const_cast<png_bytep>(page.Line(y));
    const std::string xmp(page.metadata.xmp.begin(), page.metadata.xmp.end());
    const std::string software = SoftwareName();
    PngExtras extras;
    extras.texts = TextChunks(page.metadata, xmp, software);
    extras.exif = ExifBlock(page.metadata, software);
    extras.colour = ColourChunks(page.metadata.colour);
    for (RawChunk& chunk : extras.colour) {
        png_unknown_chunk raw = {};
        std::memcpy(raw.name, chunk.name, 5);
        raw.data = chunk.data.data();
        raw.size = chunk.data.size();
        raw.location = PNG_HAVE_IHDR;
        extras.chunks.push_back(raw);
    }
    extras.embed = ProfileFitsPage(page.iccProfile, page);
    bool profileRefused = false;
    bool ok = WriteAll(png, info, page, rows.data(), extras, options.level, profileRefused);
    if (profileRefused)
        why = std::string("cannot encode PNG: its colour profile is refused (") + context.warning +
              ")";
    else if (!ok)
        why = std::string("cannot encode PNG: ") + context.message;
    png_destroy_write_struct(&png, &info);
    return ok;
}
