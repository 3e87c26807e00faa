// The descriptive tags of a TIFF page, to and from a page's metadata.
#ifndef IMAGENH_TOOL_TIFF_METADATA_H
#define IMAGENH_TOOL_TIFF_METADATA_H

#include <tiffio.h>

#include "page.h"

// Orientation, the text tags, XMP and the EXIF directory of the current directory.
void ReadTiffMetadata(TIFF* tiff, Metadata& metadata);
// Sets them on the directory being written; the EXIF directory is written into the file
// here, so this comes before the page's strips.
void WriteTiffMetadata(TIFF* tiff, const Metadata& metadata);

#endif
