// UTF-16LE bytes of a text, as Windows writes them (without a byte-order mark).
#ifndef IMAGENH_TEST_UTF16_TEXT_H
#define IMAGENH_TEST_UTF16_TEXT_H

#include <string>

inline std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    return bytes;
}

#endif
