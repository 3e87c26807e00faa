// The stored lines of a TIFF page in order, with their samples together, whether the file
// keeps the samples in separate planes and its pixels in strips or in tiles.
#ifndef IMAGENH_TOOL_TIFF_LINES_H
#define IMAGENH_TOOL_TIFF_LINES_H

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

class StoredLines {
  public:
    // The current directory's lines, `samples` of `bits` each per pixel; false with `why`
    // for strips or tiles that do not fit the page, or memory that cannot be had.
    bool Open(TIFF* tiff, uint32_t width, uint32_t height, unsigned samples, unsigned bits,
              std::string& why);
    // The line after the last one given, LineBytes() long; nullptr when it cannot be read.
    const uint8_t* Next();
    uint64_t LineBytes() const { return lineBytes_; }

  private:
    bool Fill(uint32_t first); // the band of lines from `first` on
    TIFF* tiff_ = nullptr;
    uint32_t width_ = 0, height_ = 0, y_ = 0;
    unsigned samples_ = 1, bits_ = 8;
    bool separate_ = false, tiled_ = false;
    uint32_t bandRows_ = 1, tileWidth_ = 0;
    uint64_t lineBytes_ = 0, planeBytes_ = 0; // a line's, and one plane's part of it
    uint64_t tileRow_ = 0;
    std::unique_ptr<uint8_t[]> band_, tile_, line_;
};

#endif
