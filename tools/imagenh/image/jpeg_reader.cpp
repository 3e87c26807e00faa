// JPEG files read through libjpeg: baseline and progressive, grey, YCbCr and RGB, with
// their EXIF, XMP and ICC markers and JFIF density. libjpeg reports errors by longjmp, so
// every function that holds a setjmp point keeps only plain data; the page and its
// buffers belong to the caller around them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs.h"
#include "exif_directory.h"
#include "jpeg_support.h"

namespace {

struct JpegHeader {
    uint32_t width = 0, height = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool adobe = false; // an Adobe marker, whose CMYK is stored inverted
    bool arithmetic = false;
    uint64_t blocks = 0; // 8x8 blocks over every component
    uint8_t densityUnit = 0;
    uint16_t xDensity = 0, yDensity = 0;
};

bool ReadHeader(jpeg_decompress_struct& info, JpegErrors& errors, const Bytes& data,
                JpegHeader& header) {
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&info, TRUE);
    header.width = info.image_width;
    header.height = info.image_height;
    header.space = info.jpeg_color_space;
    header.adobe = info.saw_Adobe_marker;
    header.arithmetic = info.arith_code;
    for (int c = 0; c < info.num_components; ++c)
        header.blocks +=
            uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    if (info.saw_JFIF_marker) {
        header.densityUnit = info.density_unit;
        header.xDensity = info.X_density;
        header.yDensity = info.Y_density;
    }
    return true;
}

// The profile from the APP2 markers, put together in their order and checked by libjpeg
// (a missing, repeated or inconsistent chunk is a warning, and so an error); malloc'd.
bool ReadProfile(jpeg_decompress_struct& info, JpegErrors& errors, JOCTET** profile,
                 unsigned int* length) {
    if (setjmp(errors.jump))
        return false;
    if (!jpeg_read_icc_profile(&info, profile, length)) {
        *profile = nullptr;
        *length = 0;
    }
    return true;
}

// Each scan of a progressive file may cost a pass over the whole image for a few bytes of
// its own, so many tiny scans would take a small file hours. Encoders write a dozen or so.
constexpr int kMostScans = 500;

void LimitScans(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= kMostScans)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(common->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMostScans);
    std::longjmp(errors->jump, 1);
}

bool ReadRows(jpeg_decompress_struct& info, JpegErrors& errors, J_COLOR_SPACE space,
              uint8_t* pixels, size_t stride, uint32_t height) {
    if (setjmp(errors.jump))
        return false;
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    while (info.output_scanline < height) {
        JSAMPROW row = pixels + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* signature, size_t size) {
    return marker->data_length >= size && std::memcmp(marker->data, signature, size) == 0;
}

// EXIF and XMP from the APP1 markers, the first of each.
void ReadMarkers(const jpeg_decompress_struct& info, Metadata& metadata) {
    bool exif = false;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        if (!exif && StartsWith(marker, kExifSignature, kExifSignatureSize)) {
            ReadExifBlock(marker->data + kExifSignatureSize,
                          marker->data_length - kExifSignatureSize, metadata);
            exif = true;
        } else if (metadata.xmp.empty() && StartsWith(marker, kXmpSignature, kXmpSignatureSize)) {
            metadata.xmp.assign(marker->data + kXmpSignatureSize,
                                marker->data + marker->data_length);
        }
    }
}

// JFIF density: dots per inch or per centimetre, or with no unit only the pixels' aspect,
// of which 1:1 is JFIF's default and says nothing.
void SetResolution(const JpegHeader& header, Page& page) {
    if (header.xDensity == 0 || header.yDensity == 0)
        return;
    if (header.densityUnit == 0) {
        if (header.xDensity == header.yDensity)
            return;
        page.resolutionUnitless = true;
    }
    const double perInch = header.densityUnit == 2 ? 2.54 : 1;
    page.xResolution = header.xDensity * perInch;
    page.yResolution = header.yDensity * perInch;
}

// Each 8x8 block of each component costs at least one bit of Huffman-coded data (a DC
// code), so a file of N bytes holds at most 8N blocks, about 2.4 KB of decoded pixels and
// libjpeg's coefficients per byte at worst. A header claiming more is refused before
// anything is allocated. Arithmetic coding has no such floor, and is refused.
bool DataCanHold(const JpegHeader& header, size_t size, std::string& why) {
    if (header.arithmetic) {
        why = "arithmetic-coded JPEG is not supported";
        return false;
    }
    if (header.blocks / 8 > size) {
        why = "truncated JPEG: " + std::to_string(size) + " bytes cannot hold the " +
              std::to_string(header.width) + "x" + std::to_string(header.height) +
              " pixels its header claims";
        return false;
    }
    return true;
}

bool PlanPage(const JpegHeader& header, Page& page, J_COLOR_SPACE& space, std::string& why) {
    switch (header.space) {
    case JCS_GRAYSCALE:
        space = JCS_GRAYSCALE;
        page.bitsPerPixel = 8;
        return true;
    case JCS_YCbCr:
    case JCS_RGB:
        space = JCS_RGB;
        page.bitsPerPixel = 24;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        why = header.adobe ? "CMYK JPEG (Adobe, inverted) is not supported; convert it to RGB"
                           : "CMYK JPEG is not supported; convert it to RGB";
        return false;
    default:
        why = "JPEG of an unknown colour space is not supported";
        return false;
    }
}

} // namespace

bool DecodeJpeg(const Bytes& data, std::vector<Page>& pages, std::string& why) {
    jpeg_decompress_struct info = {};
    JpegErrors errors;
    info.err = UseJpegErrors(errors);
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = LimitScans;
    JpegHeader header;
    Page page;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool ok = ReadHeader(info, errors, data, header);
    info.progress = &progress; // after jpeg_create_decompress, which clears it
    if (!ok)
        why = std::string("corrupt JPEG: ") + errors.message;
    ok = ok && PlanPage(header, page, space, why) && DataCanHold(header, data.size(), why);
    if (ok) {
        page.width = header.width;
        page.height = header.height;
        ok = AllocatePixels(page, why);
    }
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    if (ok && !ReadProfile(info, errors, &profile, &profileLength)) {
        why = std::string("corrupt JPEG: ") + errors.message;
        ok = false;
    }
    if (ok && profile) {
        try {
            page.iccProfile.assign(profile, profile + profileLength);
        } catch (const std::bad_alloc&) {
            why = "not enough memory for the JPEG's colour profile";
            ok = false;
        }
    }
    std::free(profile);
    if (ok) {
        // Before the pixels: finishing the image frees the saved markers.
        ReadMarkers(info, page.metadata);
        SetResolution(header, page);
    }
    if (ok && !ReadRows(info, errors, space, page.pixels.data(), page.Stride(), page.height)) {
        why = std::string("corrupt JPEG: ") + errors.message;
        ok = false;
    }
    jpeg_destroy_decompress(&info);
    if (ok)
        pages.push_back(std::move(page));
    return ok;
}
