// TIFF's EXIF tree as raw entries: the EXIF directory, its interoperability directory and
// the GPS directory, read from a TIFF byte stream and written as directories of their own,
// for the writer to point to. Every value is kept as it was, converted to host byte order;
// the offsets between the directories are made anew. A hostile tree (a directory met
// twice, offsets beyond the data, counts no directory holds) is refused, never followed.
#ifndef IMAGENH_TOOL_EXIF_DIRECTORY_H
#define IMAGENH_TOOL_EXIF_DIRECTORY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "metadata.h"

// Reads `size` bytes at `offset` of the file; false when they are not all there.
using ByteReader = std::function<bool(uint64_t offset, void* target, size_t size)>;

// The entries of the directory at `offset`, pointers to other directories included; false,
// with nothing kept, for a directory that is damaged or lies beyond the file.
bool ReadExifDirectory(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t offset,
                       std::vector<ExifEntry>& entries);

// The EXIF directory at `exifOffset` with its interoperability directory, and the GPS
// directory at `gpsOffset` (0 for none), into `metadata`; false, with none of them kept,
// for a tree that is damaged.
bool ReadExifTree(const ByteReader& read, bool bigEndian, bool bigTiff, uint64_t exifOffset,
                  uint64_t gpsOffset, Metadata& metadata);

// The bytes of a classic TIFF directory of `entries`, its values after it, for a file at
// whose offset `at` (even) it will lie, in the file's byte order.
Bytes ExifDirectoryBytes(const std::vector<ExifEntry>& entries, uint32_t at, bool bigEndian);

// The tree's directories, one after the other from `at` (even) on; `exifAt` and `gpsAt`
// get their offsets, 0 for a directory that `metadata` does not have.
Bytes ExifTreeBytes(const Metadata& metadata, uint32_t at, bool bigEndian, uint32_t& exifAt,
                    uint32_t& gpsAt);

// PNG's eXIf chunk holds a small TIFF file: its first directory carries what TIFF's main
// directory would (the descriptive text, the orientation, other tags kept in
// `metadata.primary`) and points to the EXIF and GPS directories. Resolution and layout
// tags are left out, since they follow the image. Read into `metadata`, false for a block
// that is damaged, of which nothing is kept; and made from it, with `software` as the
// Software tag when the block holds one (empty when there is nothing to hold).
bool ReadExifBlock(const uint8_t* block, size_t size, Metadata& metadata);
Bytes ExifBlock(const Metadata& metadata, const std::string& software);

// Whether the page's metadata holds anything that only eXIf carries in PNG.
bool NeedsExifBlock(const Metadata& metadata);

#endif
