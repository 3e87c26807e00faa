// What PNG's colour chunks say, as TIFF says it: WhitePoint, PrimaryChromaticities and
// TransferFunction. An ICC profile wins over them, so these are written only for a page
// without one; cICP wins over sRGB, and sRGB over gAMA and cHRM.
#ifndef IMAGENH_TOOL_TIFF_COLOUR_H
#define IMAGENH_TOOL_TIFF_COLOUR_H

#include <tiffio.h>

#include "page.h"

// Sets the tags on the directory being written, after its sample fields.
void WriteTiffColour(TIFF* tiff, const Page& page);

#endif
