#include "scaling/mono_line.h"

#include <cstring>

void ExpandMonoLine(const BYTE* source, BYTE* destination, ULONG byteCount) {
    for (ULONG i = 0; i < byteCount; ++i) {
        for (int bit = 0; bit < 8; ++bit)
            *destination++ = (source[i] & (0x80 >> bit)) ? 0xFF : 0x00;
    }
}

void PackMonoLine(const BYTE* samples, BYTE* line, size_t width, size_t stride) {
    std::memset(line, 0, stride);
    for (size_t k = 0; k < width; ++k) {
        if (samples[k] >= MONO_THRESHOLD)
            line[k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
    }
}
