// The descriptive tags of a TIFF page, to and from a page's metadata.
#ifndef IMAGENH_TOOL_TIFF_METADATA_H
#define IMAGENH_TOOL_TIFF_METADATA_H

#include <tiffio.h>

#include <string>
#include <vector>

#include "page.h"

// Orientation, the text tags, PageName, XMP, the tags libtiff does not know and the EXIF
// tree of the current directory; `warnings` tells of what was left out.
void ReadTiffMetadata(TIFF* tiff, Metadata& metadata, std::vector<std::string>& warnings);
// Sets them on the directory being written, with Software naming this tool; the EXIF tree
// is written into the file here, so this comes before the page's strips.
void WriteTiffMetadata(TIFF* tiff, const Metadata& metadata);

#endif
