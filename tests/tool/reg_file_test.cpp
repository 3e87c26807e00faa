// The .reg parser and writer: every value form and deletion, both headers and encodings,
// and refusal of a faulty file with the line of its first fault.
#include <gtest/gtest.h>

#include "regfile/reg_file.h"

namespace {

using ByteList = std::vector<uint8_t>;

RegFile MustParse(const std::string& text) {
    RegFile file;
    RegParseError error;
    EXPECT_TRUE(ParseRegFile(text, file, error)) << error.line << ": " << error.message;
    return file;
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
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
    EXPECT_EQ(key.line, 4u);
    EXPECT_FALSE(key.remove);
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
    ASSERT_EQ(key.values.size(), std::size(expected));
    for (size_t i = 0; i < key.values.size(); ++i) {
        EXPECT_EQ(key.values[i].name, expected[i].name) << i;
        EXPECT_EQ(key.values[i].type, expected[i].type) << i;
        EXPECT_EQ(key.values[i].data, expected[i].data) << i;
        EXPECT_EQ(key.values[i].remove, expected[i].remove) << i;
    }
    EXPECT_TRUE(file.keys[1].remove);
    EXPECT_EQ(file.keys[1].path, "HKEY_CURRENT_USER\\Software\\Quarnel\\Gone");
}

TEST(RegFile, WritingAndReadingBackGivesTheSameEdits) {
    RegFile file = MustParse(kEveryForm);
    // Data that a quoted text cannot carry exactly goes out as hex(1).
    file.keys[0].values.push_back({"Unterminated", false, 1, {'a', 'b', 'c'}});
    file.keys[0].values.push_back({"Long", false, 3, ByteList(100, 0xab)});
    RegFile back = MustParse(WriteRegFile(file));
    ASSERT_EQ(back.keys.size(), file.keys.size());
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
    EXPECT_NE(WriteRegFile(file).find("\"Unterminated\"=hex(1):61,62,63"), std::string::npos);
}

TEST(RegFile, ReadsVersionFiveInUtf16WithTextDataInUtf16) {
    RegFile file =
        MustParse(Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
                        "\"Name\"=\"x\"\r\n\"Path\"=hex(2):41,00,42,00,00,00\r\n"));
    ASSERT_EQ(file.keys.size(), 1u);
    ASSERT_EQ(file.keys[0].values.size(), 2u);
    EXPECT_EQ(file.keys[0].values[1].data, (ByteList{'A', 'B', 0}));
    // The same header in 8-bit text, with a UTF-8 byte-order mark and LF line ends.
    RegFile eight = MustParse("\xef\xbb\xbfWindows Registry Editor Version "
                              "5.00\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:1\n");
    EXPECT_EQ(eight.keys[0].values[0].data, (ByteList{1, 0, 0, 0}));
}

TEST(RegFile, RefusesAFaultyFileWholeWithTheLineOfTheFault) {
    const struct {
        std::string text;
        size_t line;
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
    };
    for (const auto& bad : cases) {
        RegFile file;
        RegParseError error;
        EXPECT_FALSE(ParseRegFile(bad.text, file, error)) << bad.text;
        EXPECT_EQ(error.line, bad.line) << bad.text;
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
        EXPECT_TRUE(file.keys.empty());
    }
}

} // namespace
