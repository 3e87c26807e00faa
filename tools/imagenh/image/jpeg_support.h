// What the JPEG reader and writer share: libjpeg's errors and warnings turned into a
// message and a jump back to the caller, and the signatures of the markers carried.
#ifndef IMAGENH_TOOL_JPEG_SUPPORT_H
#define IMAGENH_TOOL_JPEG_SUPPORT_H

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

// libjpeg's error manager extended with the jump point and the last message. libjpeg
// would otherwise end the process on an error; a warning, which libjpeg gives for data it
// could not decode (and fills in), counts as an error, so no damaged image passes.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Sets `errors` up for the structure about to be created; `errors` must outlive it.
jpeg_error_mgr* UseJpegErrors(JpegErrors& errors);

// APP1 holds EXIF (a small TIFF file) or the XMP packet after these signatures; the zero
// that ends each is part of it.
constexpr char kExifSignature[] = "Exif\0";
constexpr size_t kExifSignatureSize = sizeof kExifSignature; // "Exif" and two zeros
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kXmpSignatureSize = sizeof kXmpSignature;
// A marker's payload is at most 65533 bytes: its 16-bit length counts itself.
constexpr size_t kMostMarkerBytes = 65533;

#endif
