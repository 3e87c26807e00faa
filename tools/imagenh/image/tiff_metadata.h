// The descriptive tags of a TIFF page, to and from a page's metadata.
#ifndef IMAGENH_TOOL_TIFF_METADATA_H
#define IMAGENH_TOOL_TIFF_METADATA_H

#include <tiffio.h>

#include "page.h"

// Orientation, the text tags and XMP of the current directory.
void ReadTiffMetadata(TIFF* tiff, Metadata& metadata);
// Sets them on the directory being written.
void WriteTiffMetadata(TIFF* tiff, const Metadata& metadata);

#endif
