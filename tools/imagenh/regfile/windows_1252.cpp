/*
 * Converts text between Unicode and Windows-1252, where each character is one byte. UTF-8 or
 * UTF-16 input is decoded one character at a time and each is looked up as a byte; the first that
 * is malformed or has no byte stops the conversion with a reason. The way back cannot fail,
 * because every byte has a character. One small table serves both directions.
 */
#include "windows_1252.h"

#include <cstdint>
#include <cstdio>

namespace {

// The characters of bytes 80 to 9F; every other byte is the character of its own number.
const uint16_t kHighControls[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

uint32_t CharacterOf(uint8_t byte) {
    return byte >= 0x80 && byte < 0xa0 ? kHighControls[byte - 0x80] : byte;
}

// The inverse of CharacterOf: U+20AC is found at index 0 and becomes byte 80. U+0080 is refused,
// since byte 80 is taken, while U+0081 stands in the table under its own number.
bool ByteOf(uint32_t character, char& byte) {
    if (character < 0x80 || (character >= 0xa0 && character < 0x100)) {
        byte = char(character);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == character) {
            byte = char(0x80 + i);
            return true;
        }
    }
    return false;
}

void AppendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xc0 | (code >> 6));
        text += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += char(0xe0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3f));
        text += char(0x80 | (code & 0x3f));
    } else {
        // Reached only for the refusal message of ToWindows1252, since the characters of
        // Windows-1252 all lie below 0x10000.
        text += char(0xf0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3f));
        text += char(0x80 | ((code >> 6) & 0x3f));
        text += char(0x80 | (code & 0x3f));
    }
}

// One character from `position` on, which moves past it; false for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
bool NextUtf8(const std::string& text, size_t& position, uint32_t& code) {
    uint8_t lead = uint8_t(text[position++]);
    size_t extra;
    if (lead < 0x80)
        extra = 0;
    else if (lead >= 0xc2 && lead < 0xe0)
        extra = 1;
    else if (lead >= 0xe0 && lead < 0xf0)
        extra = 2;
    else if (lead >= 0xf0 && lead < 0xf5)
        extra = 3;
    else
        return false;
    if (text.size() - position < extra)
        return false;
    // Keeps the payload bits of the lead byte: the mask is 1f, 0f or 07 when one, two or three
    // bytes follow.
    code = extra == 0 ? lead : lead & (0x3f >> extra);
    for (size_t i = 0; i < extra; ++i) {
        uint8_t next = uint8_t(text[position++]);
        if ((next & 0xc0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3f);
    }
    // The least value for each length refuses overlong forms: e0 82 ac decodes to ac, below the
    // 800 where three bytes begin.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    return code >= least[extra] && code <= 0x10ffff && (code < 0xd800 || code >= 0xe000);
}

bool NextUtf16(const std::string& text, size_t& position, uint32_t& code) {
    auto unit = [&text](size_t at) {
        return uint8_t(text[at]) | (uint32_t(uint8_t(text[at + 1])) << 8);
    };
    // Catches an odd byte left at the end.
    if (text.size() - position < 2)
        return false;
    code = unit(position);
    position += 2;
    if (code >= 0xdc00 && code < 0xe000)
        return false;
    if (code < 0xd800 || code >= 0xdc00)
        return true;
    if (text.size() - position < 2)
        return false;
    uint32_t low = unit(position);
    position += 2;
    if (low < 0xdc00 || low >= 0xe000)
        return false;
    // Each half carries 10 bits: d83d de00 gives 10000 + f400 + 200 = 1f600, in hexadecimal.
    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    return true;
}

} // namespace

bool ToWindows1252(const std::string& unicode, UnicodeForm form, std::string& text,
                   std::string& why) {
    // Cleared before `unicode` is read, so the two must be different strings. After a failure it
    // keeps what was converted so far, from which Parser::Parse counts the line of the fault.
    text.clear();
    size_t position = 0;
    while (position < unicode.size()) {
        uint32_t code = 0;
        bool valid = form == UnicodeForm::Utf8 ? NextUtf8(unicode, position, code)
                                               : NextUtf16(unicode, position, code);
        if (!valid) {
            why = form == UnicodeForm::Utf8 ? "not valid UTF-8" : "not valid UTF-16";
            return false;
        }
        char byte;
        if (!ByteOf(code, byte)) {
            char number[16];
            std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
            why = "'";
            AppendUtf8(why, code);
            why += "' (" + std::string(number) + ") is not a Windows-1252 character";
            return false;
        }
        text += byte;
    }
    return true;
}

std::string Windows1252ToUtf8(const std::string& text) {
    std::string utf8;
    for (char byte : text)
        AppendUtf8(utf8, CharacterOf(uint8_t(byte)));
    return utf8;
}

bool CommandLineToWindows1252(const std::string& argument, std::string& text, std::string& why) {
    if (ToWindows1252(argument, UnicodeForm::Utf8, text, why))
        return true;
    why = "'" + argument + "' cannot be registry text: " + why;
    return false;
}

// Shows control characters as their byte in hexadecimal, a line feed as \x0a. The test is on the
// character and not the byte, so 80 appears as the euro sign while 81 is escaped. Backslashes are
// not doubled, so the result is for display and cannot always be turned back.
std::string PrintableUtf8(const std::string& text) {
    std::string shown;
    for (char byte : text) {
        uint32_t character = CharacterOf(uint8_t(byte));
        if (character < 0x20 || (character >= 0x7f && character < 0xa0)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", uint8_t(byte));
            shown += escape;
        } else {
            AppendUtf8(shown, character);
        }
    }
    return shown;
}
