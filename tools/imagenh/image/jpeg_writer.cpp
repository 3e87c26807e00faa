// JPEG files written through libjpeg: 8-bit grey, or RGB as YCbCr with its chroma
// subsampled as the options say, with JFIF density, EXIF, XMP and the colour profile.
// libjpeg reports errors by longjmp, so the function that holds the setjmp point keeps
// only plain data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "codecs.h"
#include "exif_directory.h"
#include "jpeg_support.h"
#include "profile_space.h"
#include "software.h"

namespace {

// The markers' payloads, signatures included, as the writer needs them.
struct JpegMarkers {
    const uint8_t* exif = nullptr;
    size_t exifSize = 0;
    const uint8_t* xmp = nullptr;
    size_t xmpSize = 0;
    const uint8_t* profile = nullptr;
    size_t profileSize = 0;
};

struct JpegOutput {
    unsigned char* buffer = nullptr; // malloc'd by libjpeg
    unsigned long size = 0;
};

// JFIF density in whole dots per inch; an aspect alone is scaled to fit 16 bits.
void SetDensity(jpeg_compress_struct& info, const Page& page) {
    if (page.xResolution <= 0 || page.yResolution <= 0)
        return;
    double scale = 1;
    if (page.resolutionUnitless)
        scale = 1000 / std::min(page.xResolution, page.yResolution);
    auto density = [scale](double value) {
        return UINT16(std::min(65535.0, std::max(1.0, std::round(value * scale))));
    };
    info.density_unit = page.resolutionUnitless ? 0 : 1;
    info.X_density = density(page.xResolution);
    info.Y_density = density(page.yResolution);
}

void SetSubsampling(jpeg_compress_struct& info, CodecOptions::Subsampling subsampling) {
    // The luma component's factors against the chroma's 1x1.
    jpeg_component_info& luma = info.comp_info[0];
    luma.h_samp_factor = subsampling == CodecOptions::Subsampling::Full ? 1 : 2;
    luma.v_samp_factor = subsampling == CodecOptions::Subsampling::Half ? 2 : 1;
}

bool WriteAll(jpeg_compress_struct& info, JpegErrors& errors, const Page& page,
              const CodecOptions& options, const JpegMarkers& markers, JpegOutput& output) {
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output.buffer, &output.size);
    info.image_width = page.width;
    info.image_height = page.height;
    info.input_components = page.IsRgb() ? 3 : 1;
    info.in_color_space = page.IsRgb() ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.jpegQuality, TRUE);
    if (page.IsRgb())
        SetSubsampling(info, options.subsampling);
    SetDensity(info, page);
    jpeg_start_compress(&info, TRUE);
    if (markers.exifSize)
        jpeg_write_marker(&info, JPEG_APP0 + 1, markers.exif, unsigned(markers.exifSize));
    if (markers.xmpSize)
        jpeg_write_marker(&info, JPEG_APP0 + 1, markers.xmp, unsigned(markers.xmpSize));
    if (markers.profileSize)
        jpeg_write_icc_profile(&info, markers.profile, unsigned(markers.profileSize));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(page.Line(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// A payload after its signature, refused when it cannot fit one marker.
bool MarkerPayload(const char* signature, size_t signatureSize, const Bytes& value,
                   const char* what, Bytes& payload, std::string& why) {
    if (value.empty())
        return true;
    if (value.size() > kMostMarkerBytes - signatureSize) {
        why = std::string("cannot encode JPEG: the ") + what + " (" + std::to_string(value.size()) +
              " bytes) does not fit a JPEG marker (at most " +
              std::to_string(kMostMarkerBytes - signatureSize) + " bytes)";
        return false;
    }
    payload.assign(signature, signature + signatureSize);
    payload.insert(payload.end(), value.begin(), value.end());
    return true;
}

} // namespace

bool EncodeJpeg(const Page& page, Bytes& out, std::string& why, const CodecOptions& options) {
    if (!PageFitsFormat(ImageFormat::Jpeg, options, page, why))
        return false;
    Bytes exif, xmp;
    if (!MarkerPayload(kExifSignature, kExifSignatureSize, ExifBlock(page.metadata, SoftwareName()),
                       "EXIF block", exif, why) ||
        !MarkerPayload(kXmpSignature, kXmpSignatureSize, page.metadata.xmp, "XMP packet", xmp, why))
        return false;
    JpegMarkers markers;
    markers.exif = exif.data();
    markers.exifSize = exif.size();
    markers.xmp = xmp.data();
    markers.xmpSize = xmp.size();
    if (ProfileFitsPage(page.iccProfile, page)) {
        markers.profile = page.iccProfile.data();
        markers.profileSize = page.iccProfile.size();
    }
    jpeg_compress_struct info = {};
    JpegErrors errors;
    info.err = UseJpegErrors(errors);
    JpegOutput output;
    bool ok = WriteAll(info, errors, page, options, markers, output);
    jpeg_destroy_compress(&info);
    if (!ok)
        why = std::string("cannot encode JPEG: ") + errors.message;
    if (ok) {
        try {
            out.assign(output.buffer, output.buffer + output.size);
        } catch (const std::bad_alloc&) {
            why = "not enough memory for the encoded image";
            ok = false;
        }
    }
    std::free(output.buffer);
    return ok;
}
