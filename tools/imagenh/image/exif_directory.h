// TIFF's EXIF directory as raw entries: read from a TIFF byte stream and written as a
// directory of its own, for the writer to point to with the ExifIFD tag. Entries that
// point to further directories are left out (their offsets would mean nothing in the new
// file); every other value is kept as it was, converted to host byte order.
#ifndef IMAGENH_TOOL_EXIF_DIRECTORY_H
#define IMAGENH_TOOL_EXIF_DIRECTORY_H

#include <cstdint>
#include <functional>
#include <vector>

#include "metadata.h"

// Reads `size` bytes at `offset` of the file; false when they are not all there.
using ByteReader = std::function<bool(uint64_t offset, void* target, size_t size)>;

// The entries of the directory at `offset`; false, with nothing kept, for a directory that
// is damaged or lies beyond the file.
bool ReadExifDirectory(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t offset,
                       std::vector<ExifEntry>& entries);

// The bytes of a classic TIFF directory of `entries`, its values after it, for a file at
// whose offset `at` (even) it will lie, in the file's byte order.
Bytes ExifDirectoryBytes(const std::vector<ExifEntry>& entries, uint32_t at, bool bigEndian);

// PNG's eXIf chunk holds a small TIFF file: its first directory carries the orientation and
// points to the EXIF directory. Read into `metadata` (a damaged block is ignored), and made
// from it (empty when there is neither).
void ReadExifBlock(const uint8_t* block, size_t size, Metadata& metadata);
Bytes ExifBlock(const Metadata& metadata);

#endif
