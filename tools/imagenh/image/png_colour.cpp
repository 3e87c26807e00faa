/*
 * Translates colour chunks between raw bytes and a ColourDescription. Reading handles one chunk
 * per call, so the description fills up over several calls, and a malformed chunk stops with a
 * message in `why`. Writing goes the other way and makes a chunk for each part the description
 * marks as present, using the same big-endian layout.
 */
#include "png_colour.h"

#include <cstring>

// Each name takes five bytes with its zero, the last zero being the literal's own.
// kColourChunkCount must match the number of names.
const uint8_t kColourChunkNames[] = "gAMA\0cHRM\0sRGB\0cICP";

namespace {

uint32_t BigEndian32(const uint8_t* bytes) {
    // Bytes 00 00 B1 8F give 45455, whatever the machine's byte order.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void PutBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

} // namespace

bool ReadColourChunk(const char* name, const uint8_t* data, size_t size, ColourDescription& colour,
                     std::string& why) {
    const std::string chunk(name, 4);
    bool ok = true;
    if (chunk == "gAMA") {
        // The size is tested first, so a short chunk is never read past its end.
        ok = size == 4 && BigEndian32(data) != 0 && BigEndian32(data) <= 0x7fffffff;
        if (ok)
            colour.gamma = BigEndian32(data);
    } else if (chunk == "cHRM") {
        ok = size == 32;
        uint32_t* points[] = {&colour.white[0], &colour.white[1], &colour.red[0],  &colour.red[1],
                              &colour.green[0], &colour.green[1], &colour.blue[0], &colour.blue[1]};
        // Stops at the first value above 31 bits; the points count only when hasChromaticities is
        // set.
        for (int i = 0; ok && i < 8; ++i)
            ok = (*points[i] = BigEndian32(data + 4 * i)) <= 0x7fffffff;
        colour.hasChromaticities = ok;
    } else if (chunk == "sRGB") {
        ok = size == 1 && data[0] <= 3;
        if (ok)
            colour.srgbIntent = data[0];
    } else if (chunk == "cICP") {
        // Only RGB with no matrix (0) is allowed in PNG; the range flag is 0 or 1.
        ok = size == 4 && data[2] == 0 && data[3] <= 1;
        if (ok) {
            std::memcpy(colour.cicp, data, 4);
            colour.hasCicp = true;
        }
    } else {
        return true;
    }
    if (!ok)
        why = "corrupt PNG: a malformed " + chunk + " chunk";
    return ok;
}

std::vector<RawChunk> ColourChunks(const ColourDescription& colour) {
    std::vector<RawChunk> chunks;
    // The returned reference is good only until the next add, which may move the vector's
    // elements.
    auto add = [&chunks](const char* name) -> Bytes& {
        chunks.push_back(RawChunk());
        std::memcpy(chunks.back().name, name, 5);
        return chunks.back().data;
    };
    if (colour.hasCicp)
        add("cICP").assign(colour.cicp, colour.cicp + 4);
    // Zero is a valid intent, so a negative value means no chunk.
    if (colour.srgbIntent >= 0)
        add("sRGB").push_back(uint8_t(colour.srgbIntent));
    if (colour.gamma)
        PutBigEndian32(add("gAMA"), colour.gamma);
    if (colour.hasChromaticities) {
        Bytes& data = add("cHRM");
        for (const uint32_t* point : {colour.white, colour.red, colour.green, colour.blue}) {
            PutBigEndian32(data, point[0]);
            PutBigEndian32(data, point[1]);
        }
    }
    return chunks;
}
