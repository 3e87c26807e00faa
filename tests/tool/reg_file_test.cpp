// The .reg parser and writer: every value form and deletion, both headers and encodings,
// and refusal of a faulty file with the line of its first fault.
#include <gtest/gtest.h>

#include "regfile/reg_file.h"
#include "utf16_text.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Reports a refused text with its line and message and then returns all the same, because gtest's
// ASSERT macros cannot be used in a function that returns a value. The test goes on with whatever
// the parser left in the file, so check the number of keys before indexing them.
RegFile MustParse(const std::string& text) {
    RegFile file;
    RegParseError error;
    EXPECT_TRUE(ParseRegFile(text, file, error)) << error.line << ": " << error.message;
    return file;
}

// A file as Windows writes one in UTF-16, with its byte-order mark.
std::string Utf16File(const std::u16string& text) {
    // FF FE is the mark of little-endian UTF-16, so the text after it has the low byte of each
    // unit first.
    return "\xff\xfe" + Utf16(text);
}

const char kEveryForm[] = "REGEDIT4\r\n"
                          "\r\n"
                          "; a comment\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo]\r\n"
                          "\"ProductId\"=\"VN5 \\\"x\\\" \\\\ y\"\r\n"
                          "@=\"default\"\r\n"
                          "\"Count\"=dword:0000001f\r\n"
                          "\"Tintwell\"=hex:51,35,4e,\\\r\n"
                          "  56\r\n"
                          "\"Flag\"=hex(0):\r\n"
                          "\"Path\"=hex(2):25,54,4d,50,25,00\r\n"
                          "\"Wide\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                          "\"Old\"=-\r\n"
                          "\r\n"
                          "[-HKEY_CURRENT_USER\\Software\\Quarnel\\Gone]\r\n";

TEST(RegFile, ReadsEveryValueFormAndDeletion) {
    RegFile file = MustParse(kEveryForm);
    ASSERT_EQ(file.keys.size(), 2u);
    const RegKeyEdit& key = file.keys[0];
    EXPECT_EQ(key.path, "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\Demo");
    // Lines count from 1, and blank lines and comments count too.
    EXPECT_EQ(key.line, 4u);
    EXPECT_FALSE(key.remove);
    // Types are the registry's own numbers: 1 is text, 2 expandable text, 3 binary, 4 a 32-bit and
    // 11 a 64-bit number. The number in brackets is hexadecimal, so hex(b) gives 11, and plain hex
    // gives 3. Quoted text gains a closing zero byte, and dword:0000001f is stored low byte first
    // as 1f 00 00 00. The name @ stands for the key's default value and is kept as an empty name.
    const struct {
        const char* name;
        uint32_t type;
        ByteList data;
        bool remove;
    } expected[] = {
        {"ProductId", 1, {'V', 'N', '5', ' ', '"', 'x', '"', ' ', '\\', ' ', 'y', 0}, false},
        {"", 1, {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}, false},
        {"Count", 4, {0x1f, 0, 0, 0}, false},
        {"Tintwell", 3, {0x51, 0x35, 0x4e, 0x56}, false},
        {"Flag", 0, {}, false},
        {"Path", 2, {'%', 'T', 'M', 'P', '%', 0}, false},
        {"Wide", 11, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"Old", 0, {}, true},
    };
    // Stops the test on a mismatch, since the loop indexes both lists with the same number.
    ASSERT_EQ(key.values.size(), std::size(expected));
    for (size_t i = 0; i < key.values.size(); ++i) {
        EXPECT_EQ(key.values[i].name, expected[i].name) << i;
        EXPECT_EQ(key.values[i].type, expected[i].type) << i;
        EXPECT_EQ(key.values[i].data, expected[i].data) << i;
        // Flag and Old have the same type and the same empty data. This member alone tells a value
        // without data from one to be deleted.
        EXPECT_EQ(key.values[i].remove, expected[i].remove) << i;
    }
    EXPECT_TRUE(file.keys[1].remove);
    EXPECT_EQ(file.keys[1].path, "HKEY_CURRENT_USER\\Software\\Quarnel\\Gone");
}

TEST(RegFile, WritingAndReadingBackGivesTheSameEdits) {
    RegFile file = MustParse(kEveryForm);
    // Data that a quoted text cannot carry exactly goes out as hex(1).
    file.keys[0].values.push_back({"Unterminated", false, 1, {'a', 'b', 'c'}});
    // As hex with commas, 100 bytes take 299 characters, so if the writer breaks them over several
    // lines the parser has to join them again without loss.
    file.keys[0].values.push_back({"Long", false, 3, ByteList(100, 0xab)});
    RegFile back = MustParse(WriteRegFile(file));
    ASSERT_EQ(back.keys.size(), file.keys.size());
    // The edits are compared, not the text. The line member is left out, as a key may stand on
    // another line once the file is rewritten.
    for (size_t k = 0; k < file.keys.size(); ++k) {
        EXPECT_EQ(back.keys[k].path, file.keys[k].path);
        EXPECT_EQ(back.keys[k].remove, file.keys[k].remove);
        ASSERT_EQ(back.keys[k].values.size(), file.keys[k].values.size());
        for (size_t i = 0; i < file.keys[k].values.size(); ++i) {
            EXPECT_EQ(back.keys[k].values[i].name, file.keys[k].values[i].name);
            EXPECT_EQ(back.keys[k].values[i].type, file.keys[k].values[i].type);
            EXPECT_EQ(back.keys[k].values[i].data, file.keys[k].values[i].data);
            EXPECT_EQ(back.keys[k].values[i].remove, file.keys[k].values[i].remove);
        }
    }
    // Written as quoted text, the three bytes would come back as four, with the closing zero that
    // the parser adds.
    EXPECT_NE(WriteRegFile(file).find("\"Unterminated\"=hex(1):61,62,63"), std::string::npos);
}

TEST(RegFile, ReadsVersionFiveInUtf16WithTextDataInUtf16) {
    // Only the first literal has the u prefix; adjacent literals without one take it over, so the
    // whole text is UTF-16.
    RegFile file = MustParse(
        Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
                  "\"Name\"=\"x\"\r\n\"Path\"=hex(2):41,00,42,00,00,00\r\n"));
    ASSERT_EQ(file.keys.size(), 1u);
    ASSERT_EQ(file.keys[0].values.size(), 2u);
    // Under the version 5 header hex(2) holds UTF-16, so the six bytes 41 00 42 00 00 00 become A,
    // B and one zero. Under REGEDIT4 the same form holds 8-bit text, as Path in kEveryForm shows.
    EXPECT_EQ(file.keys[0].values[1].data, (ByteList{'A', 'B', 0}));
    // The same header in 8-bit text, with a UTF-8 byte-order mark and LF line ends.
    RegFile eight = MustParse("\xef\xbb\xbfWindows Registry Editor Version "
                              "5.00\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:1\n");
    // A dword may have fewer than eight digits and still fills four bytes.
    EXPECT_EQ(eight.keys[0].values[0].data, (ByteList{1, 0, 0, 0}));
}

// What the writer writes for the key below: the registry's bytes, in Windows-1252.
const char kScannerKey[] = "REGEDIT4\r\n"
                           "\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Sc\xe4nner]\r\n"
                           "\"Sc\xe4nner\"=\"Sc\xe4nner \x80\"\r\n"
                           "\r\n";

// The euro sign is the telling character: 80 in Windows-1252, the unit 20AC in UTF-16 (ac,20 in
// the hex form) and e2 82 ac in UTF-8. Each must end as the single byte 80.
TEST(RegFile, TextInEveryEncodingBecomesTheSameWindows1252Bytes) {
    const struct {
        const char* encoding;
        std::string text;
    } cases[] = {
        {"REGEDIT4, Windows-1252", kScannerKey},
        {"version 5, UTF-16", Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Sc\u00e4nner]\r\n"
                                        "\"Sc\u00e4nner\"=\"Sc\u00e4nner \u20ac\"\r\n\r\n")},
        {"version 5, UTF-16 with the text as hex(1)",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Sc\u00e4nner]\r\n"
                   "\"Sc\u00e4nner\"=hex(1):53,00,63,00,e4,00,6e,00,6e,00,65,00,72,00,20,00,\\\r\n"
                   "  ac,20,00,00\r\n")},
        {"version 5, UTF-8 with its byte-order mark",
         "\xef\xbb\xbfWindows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Software\\Sc\xc3\xa4nner]\n"
         "\"Sc\xc3\xa4nner\"=\"Sc\xc3\xa4nner \xe2\x82\xac\"\n"},
    };
    for (const auto& c : cases) {
        RegFile file = MustParse(c.text);
        ASSERT_EQ(file.keys.size(), 1u) << c.encoding;
        ASSERT_EQ(file.keys[0].values.size(), 1u) << c.encoding;
        const RegValueEdit& value = file.keys[0].values[0];
        EXPECT_EQ(file.keys[0].path, "HKEY_CURRENT_USER\\Software\\Sc\xe4nner") << c.encoding;
        EXPECT_EQ(value.name, "Sc\xe4nner") << c.encoding;
        EXPECT_EQ(value.type, 1u) << c.encoding;
        EXPECT_EQ(value.data, (ByteList{'S', 'c', 0xe4, 'n', 'n', 'e', 'r', ' ', 0x80, 0}))
            << c.encoding;
        // The writer's output does not depend on how the text came in: the version 5 files go out
        // under REGEDIT4 with CRLF line ends, and the hex(1) value as quoted text.
        EXPECT_EQ(WriteRegFile(file), kScannerKey) << c.encoding;
    }
}

TEST(RegFile, RefusesAFaultyFileWholeWithTheLineOfTheFault) {
    const struct {
        // The last case gives its length because its first byte is zero, which would otherwise end
        // the string at once. Its two bytes are the unit D800, half of a surrogate pair without
        // the other half.
        std::string text;
        size_t line;
        // A part of the message is enough to match. In the key with two symbols the first, U+2122,
        // exists in Windows-1252 and passes, so the message has to name the second, U+2116.
        const char* message;
    } cases[] = {
        {"", 0, "empty"},
        {"hello\n", 1, "first line must be"},
        {"REGEDIT4\n\"a\"=\"b\"\n", 2, "before the first [key]"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2, "must end with ']'"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", 3, "closing"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:123456789\n", 3, "1 to 8"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:xyz\n", 3, "1 to 8"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,2,03\n", 3, "bad byte '2'"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\\\n  0g\n", 4, "bad byte '0g'"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\\", 3, "past the end"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex(z):01\n", 3, "hex(N)"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=qword:1\n", 3, "unknown value form"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\" \"b\"\n", 3, "expected '='"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\" junk\n", 3, "after the closing"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\\q\"=\"b\"\n", 3, "unknown escape"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\ngarbage\n", 3, "expected a [key] line"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n\"a\"=\"b\"\n", 3, "deletes"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\\\A]\n", 2, "bad key name"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex(2):41\n", 3,
         "UTF-16"},
        // A character that the registry's 8-bit text does not have, wherever it is.
        {Utf16File(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n"
                   "\"a\"=\"Sc\u0101nner\"\r\n"),
         3, "'\xc4\x81' (U+0101) is not a Windows-1252 character"},
        {Utf16File(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n"
                   "\"a\"=hex(2):41,00,\\\r\n  01,01,00,00\r\n"),
         3, "(U+0101) is not a Windows-1252 character"},
        {"\xef\xbb\xbfREGEDIT4\n[HKEY_CURRENT_USER\\\xe2\x84\xa2\xe2\x84\x96]\n", 2,
         "(U+2116) is not a Windows-1252 character"},
        {"\xef\xbb\xbfREGEDIT4\n\n[HKEY_CURRENT_USER\\Sc\xe4nner]\n", 3, "not valid UTF-8"},
        {Utf16File(u"REGEDIT4\r\n") + std::string("\x00\xd8", 2), 2, "not valid UTF-16"},
    };
    for (const auto& bad : cases) {
        // Fresh for every case, so that neither keys nor a message can be left over from the one
        // before.
        RegFile file;
        RegParseError error;
        EXPECT_FALSE(ParseRegFile(bad.text, file, error)) << bad.text;
        EXPECT_EQ(error.line, bad.line) << bad.text;
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
        // Many cases have a sound key line before the fault. The keys must be empty even then, so
        // that a caller cannot apply half of a file.
        EXPECT_TRUE(file.keys.empty());
    }
}

} // namespace
