#include "scaling/mono_line.h"

#include <cstdint>
#include <cstring>

namespace {

// The eight samples of each byte value as one little-endian word, the first pixel in
// the lowest byte. Built by the compiler: nothing runs when the library loads.
struct ExpansionTable {
    uint64_t samples[256];
    constexpr ExpansionTable() : samples() {
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                if (value & (0x80 >> bit))
                    samples[value] |= uint64_t{0xFF} << (8 * bit);
    }
};

constexpr ExpansionTable kExpansion;

// The top bit of each of eight samples, the first sample in the most significant bit:
// the multiply moves the bit of byte i to bit 63 - i without carries between them.
inline BYTE PackEight(const BYTE* samples) {
    uint64_t v;
    std::memcpy(&v, samples, sizeof v);
    return static_cast<BYTE>((((v >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

} // namespace

// Samples at or above MONO_THRESHOLD (128) are exactly those whose top bit is set.
static_assert(MONO_THRESHOLD == 0x80, "packing tests the top bit of each sample");

void ExpandMonoLine(const BYTE* source, BYTE* destination, ULONG byteCount) {
    for (ULONG i = 0; i < byteCount; ++i)
        std::memcpy(destination + 8 * static_cast<size_t>(i), &kExpansion.samples[source[i]], 8);
}

void PackMonoLine(const BYTE* samples, BYTE* line, size_t width, size_t stride) {
    const size_t whole = width / 8;
    for (size_t b = 0; b < whole; ++b)
        line[b] = PackEight(samples + 8 * b);
    std::memset(line + whole, 0, stride - whole);
    for (size_t k = 8 * whole; k < width; ++k) {
        if (samples[k] >= MONO_THRESHOLD)
            line[k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
    }
}
