// The tool's image record, as a driver keeps it: it owns a page's pixels, and SetImage
// replaces them with a copy of the lines the library hands over.
#ifndef IMAGENH_TOOL_DRIVER_IMAGE_H
#define IMAGENH_TOOL_DRIVER_IMAGE_H

#include "image/page.h"
#include "imagenh.h"

class DriverImage : public CS_ImageData {
  public:
    // Takes the page's pixels; Release gives them back with the record's size.
    explicit DriverImage(Page& page);
    LONG SetImage(BYTE* pixels, ULONG size, ULONG flag) override;
    // Moves the record's pixels and size back into the page; after a failed copy, the size
    // it had before and no pixels.
    void Release(Page& page);
    // SetImage could not copy (no memory); the library ignores its result, so the tool asks.
    bool CopyFailed() const { return copyFailed_; }

  private:
    Bytes storage_;
    bool copyFailed_ = false;
    ULONG originalWidth_;
    LONG originalHeight_;
};

#endif
