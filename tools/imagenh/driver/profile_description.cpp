#include "driver/profile_description.h"

namespace {

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

uint16_t BigEndian16(const uint8_t* bytes) {
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

void AppendCodePoint(std::string& text, uint32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
        text += '?';
    } else if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xc0 | c >> 6);
        text += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += char(0xe0 | c >> 12);
        text += char(0x80 | (c >> 6 & 0x3f));
        text += char(0x80 | (c & 0x3f));
    } else {
        text += char(0xf0 | c >> 18);
        text += char(0x80 | (c >> 12 & 0x3f));
        text += char(0x80 | (c >> 6 & 0x3f));
        text += char(0x80 | (c & 0x3f));
    }
}

// textDescriptionType: the signature, 4 reserved bytes, the count of ASCII bytes with
// their terminating zero, the ASCII text (the Unicode and script parts that follow
// repeat it).
std::string TextDescription(const uint8_t* element, size_t size) {
    if (size < 12)
        return "";
    const uint64_t count = BigEndian32(element + 8);
    std::string text;
    for (uint64_t i = 0; i < count && 12 + i < size && element[12 + i]; ++i)
        AppendCodePoint(text, element[12 + i] < 0x80 ? element[12 + i] : '?');
    return text;
}

// textType: the signature, 4 reserved bytes, ASCII text to the element's end.
std::string PlainText(const uint8_t* element, size_t size) {
    std::string text;
    for (size_t i = 8; i < size && element[i]; ++i)
        AppendCodePoint(text, element[i] < 0x80 ? element[i] : '?');
    return text;
}

// UTF-16BE code units, unpaired surrogates as U+FFFD; stops at a zero.
std::string FromUtf16(const uint8_t* units, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = BigEndian16(units + 2 * i);
        if (c == 0)
            break;
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count) {
            uint32_t low = BigEndian16(units + 2 * (i + 1));
            if (low >= 0xdc00 && low < 0xe000) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            } else {
                c = 0xfffd;
            }
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        AppendCodePoint(text, c);
    }
    return text;
}

// multiLocalizedUnicodeType: the signature, 4 reserved bytes, the number of records and
// each record's size (12), then records of a language code, a country code, and the
// length and offset (from the element's start) of their UTF-16BE text.
std::string MultiLocalized(const uint8_t* element, size_t size) {
    if (size < 16 || BigEndian32(element + 12) < 12)
        return "";
    const uint64_t records = BigEndian32(element + 8);
    const uint64_t recordSize = BigEndian32(element + 12);
    const uint8_t* chosen = nullptr;
    int chosenRank = 0; // 3: en-US, 2: en, 1: the first
    for (uint64_t i = 0; i < records && 16 + (i + 1) * recordSize <= size; ++i) {
        const uint8_t* record = element + 16 + i * recordSize;
        const uint64_t length = BigEndian32(record + 4), offset = BigEndian32(record + 8);
        if (offset > size || length > size - offset)
            continue;
        const bool english = record[0] == 'e' && record[1] == 'n';
        const int rank = english ? (record[2] == 'U' && record[3] == 'S' ? 3 : 2) : 1;
        if (rank > chosenRank) {
            chosen = record;
            chosenRank = rank;
        }
    }
    if (!chosen)
        return "";
    return FromUtf16(element + BigEndian32(chosen + 8), BigEndian32(chosen + 4) / 2);
}

} // namespace

std::string DescriptionText(const uint8_t* element, size_t size) {
    if (size < 4)
        return "";
    switch (BigEndian32(element)) {
    case 0x64657363: // 'desc'
        return TextDescription(element, size);
    case 0x6d6c7563: // 'mluc'
        return MultiLocalized(element, size);
    case 0x74657874: // 'text'
        return PlainText(element, size);
    }
    return "";
}
