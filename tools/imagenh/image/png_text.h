// PNG's text chunks (tEXt, zTXt, iTXt), read from their raw bytes under a budget: libpng
// would inflate each to its per-chunk limit and hold them all, so that a small file of
// many compressed chunks could claim gigabytes.
#ifndef IMAGENH_TOOL_PNG_TEXT_H
#define IMAGENH_TOOL_PNG_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata.h"

// The most text one chunk may hold once inflated, and all of a file's chunks together.
constexpr size_t kMostTextChunkBytes = size_t(8) << 20;
constexpr size_t kMostTextBytes = size_t(16) << 20;

// Reads chunks in the file's order into text entries and XMP; what breaks a limit is left
// out, and so is a chunk that is damaged, each counted in `dropped`.
class PngTextReader {
  public:
    // `name` is the chunk's type ("tEXt", "zTXt" or "iTXt"); others are ignored.
    void Read(const char* name, const uint8_t* data, size_t size, Metadata& metadata);
    // "left out N text chunks ..." for each cause met, for the user.
    std::vector<std::string> Warnings() const;

  private:
    size_t used_ = 0;
    unsigned damaged_ = 0, overLimit_ = 0;
    bool full_ = false; // the file's text has reached its limit
};

#endif
