// PNG's colour chunks (gAMA, cHRM, sRGB, cICP), read and written as the file holds them:
// libpng would check them against each other and against iCCP and drop what disagrees,
// where the tool carries the file's description unchanged.
#ifndef IMAGENH_TOOL_PNG_COLOUR_H
#define IMAGENH_TOOL_PNG_COLOUR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata.h"

// The chunks kept raw, as libpng lists chunk names, and their number.
extern const uint8_t kColourChunkNames[];
constexpr int kColourChunkCount = 4;

// Reads the chunk `name` (one of the four; others are ignored) into `colour`; false with
// `why` for one that is malformed.
bool ReadColourChunk(const char* name, const uint8_t* data, size_t size, ColourDescription& colour,
                     std::string& why);

// A chunk to write: its name and its bytes.
struct RawChunk {
    char name[5];
    Bytes data;
};
std::vector<RawChunk> ColourChunks(const ColourDescription& colour);

#endif
