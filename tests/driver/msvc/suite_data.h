// What the launcher hands the driver suite, in one file named by the environment
// variable below. Numbers are 32-bit little-endian; a blob is its byte count, then
// its bytes; a path blob ends with its zero.
//
//   case count, then per scaling case: bits per pixel, width, height, new width,
//     new height, blob of source lines, blob of the reference's result;
//   the colour device's session, as a caller of the library's own ABI saw it:
//     GetDefaultProfile result and path blob, GetDeviceProfile result and path blob,
//     SelectProfiles(3, 2) result and source and destination path blobs,
//     CreateTransform(3, 2) result, then for 24 and for 48 bits per pixel a blob of
//     pixels and a blob of those pixels translated.
#ifndef IMAGENH_MSVC_SUITE_DATA_H
#define IMAGENH_MSVC_SUITE_DATA_H

#define IMAGENH_SUITE_DATA_VARIABLE "IMAGENH_MSVC_SUITE_DATA"
// The device whose settings the launcher saves: its model setting is "K7X2".
#define IMAGENH_SUITE_DEVICE_KEY "MsvcSuite0001"
#define IMAGENH_SUITE_DEVICE_NAME "Quarnel Test Scanner"

#endif
