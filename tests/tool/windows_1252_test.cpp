// The registry's 8-bit text: Windows-1252 to and from UTF-8 and UTF-16, every byte kept,
// and what has no Windows-1252 byte or is not valid Unicode text refused.
#include <gtest/gtest.h>

#include "regfile/windows_1252.h"
#include "utf16_text.h"

namespace {

// Runs through all 256 values, so bytes without an assigned character have to survive the round
// trip as well.
TEST(Windows1252, EveryByteGoesToUnicodeAndBack) {
    for (int byte = 0; byte < 256; ++byte) {
        std::string one(1, char(byte)), back, why;
        EXPECT_TRUE(ToWindows1252(Windows1252ToUtf8(one), UnicodeForm::Utf8, back, why)) << why;
        EXPECT_EQ(back, one) << byte;
    }
}

// Each row gives one text in three encodings and is converted from UTF-8, from UTF-16 and back to
// UTF-8.
TEST(Windows1252, ConvertsTheCharactersOfEachRange) {
    const struct {
        const char* utf8;
        std::u16string utf16;
        const char* bytes;
    } cases[] = {
        {"Sc\xc3\xa4nner", u"Sc\u00e4nner", "Sc\xe4nner"},
        {"\xe2\x82\xac \xc5\xa0 \xc5\xb8", u"\u20ac \u0160 \u0178", "\x80 \x8a \x9f"},
        {"\xc2\x81\xc2\x9d", u"\u0081\u009d", "\x81\x9d"}, // unassigned: the C1 controls
        {"\xc2\xa0\xc3\xbf", u"\u00a0\u00ff", "\xa0\xff"},
        {"", u"", ""},
    };
    for (const auto& c : cases) {
        std::string text, why;
        EXPECT_TRUE(ToWindows1252(c.utf8, UnicodeForm::Utf8, text, why)) << why;
        EXPECT_EQ(text, c.bytes);
        // `text` still holds the first result here, so the check after this also requires that the
        // output be replaced, not appended to.
        EXPECT_TRUE(ToWindows1252(Utf16(c.utf16), UnicodeForm::Utf16Le, text, why)) << why;
        EXPECT_EQ(text, c.bytes);
        EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8);
    }
}

// Two kinds of refusal: valid characters without a Windows-1252 byte, reported by code point, and
// malformed input. U+0080 belongs to the first kind, as byte 0x80 is the euro sign. The UTF-16
// rows cover a high surrogate with nothing after it, a lone low surrogate and an odd byte count.
// Their strings are built with an explicit length because the leading zero byte would otherwise
// end them.
TEST(Windows1252, RefusesWhatItCannotHoldAndBrokenText) {
    const struct {
        std::string unicode;
        UnicodeForm form;
        const char* before; // converted up to the fault
        const char* why;
    } cases[] = {
        {"ab\xc4\x81", UnicodeForm::Utf8, "ab", "'\xc4\x81' (U+0101) is not a Windows-1252"},
        {"\xf0\x9f\x96\xa8", UnicodeForm::Utf8, "", "(U+1F5A8) is not a Windows-1252"},
        {"\xc2\x80", UnicodeForm::Utf8, "", "(U+0080) is not a Windows-1252"},
        {"a\xe4", UnicodeForm::Utf8, "a", "not valid UTF-8"},           // a raw 8-bit byte
        {"\xc0\xa4", UnicodeForm::Utf8, "", "not valid UTF-8"},         // overlong
        {"\xed\xa0\x80", UnicodeForm::Utf8, "", "not valid UTF-8"},     // a surrogate
        {"\xe2\x82", UnicodeForm::Utf8, "", "not valid UTF-8"},         // cut short
        {"\xf4\x90\x80\x80", UnicodeForm::Utf8, "", "not valid UTF-8"}, // past U+10FFFF
        {Utf16(u"x\u0101"), UnicodeForm::Utf16Le, "x", "(U+0101) is not a Windows-1252"},
        {Utf16(u"\U0001F5A8"), UnicodeForm::Utf16Le, "", "(U+1F5A8) is not a Windows-1252"},
        {Utf16(u"x") + std::string("\x00\xd8", 2), UnicodeForm::Utf16Le, "x", "not valid UTF-16"},
        {std::string("\x00\xdc", 2), UnicodeForm::Utf16Le, "", "not valid UTF-16"},
        {"x", UnicodeForm::Utf16Le, "", "not valid UTF-16"},
    };
    for (const auto& bad : cases) {
        std::string text, why;
        EXPECT_FALSE(ToWindows1252(bad.unicode, bad.form, text, why)) << bad.why;
        // Even on failure the output holds what was converted before the fault, which shows where
        // conversion stopped.
        EXPECT_EQ(text, bad.before) << bad.why;
        // Only a part of the message is compared, so its remaining wording is free to change.
        EXPECT_NE(why.find(bad.why), std::string::npos) << why;
    }
}

} // namespace
