/*
 * Turns .reg text into a list of key and value edits, and such a list back into REGEDIT4 text.
 * ParseRegFile first brings the whole input to Windows-1252 and splits it into lines; the first
 * line that is not blank must be a header, and a later one is skipped, starts a key or adds a
 * value to the last key. A hex list takes its continuation lines from the same cursor as the main
 * loop, which then resumes after them. The first fault ends the parse, and no edits are returned.
 * WriteRegFile picks for a value's data a form that parses back to the same type and bytes.
 */
#include "reg_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "windows_1252.h"

namespace {

const uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;
const char kRegedit4[] = "REGEDIT4";
const char kVersion5[] = "Windows Registry Editor Version 5.00";

class Parser {
  public:
    Parser(RegFile& file, RegParseError& error) : file_(file), error_(error) {}
    bool Parse(const std::string& text);

  private:
    // Returns false so that a caller can report and give up in one statement; line_ must already
    // name the line to blame.
    bool Fail(const std::string& message) {
        error_.line = line_;
        error_.message = message;
        return false;
    }
    bool ParseLine(const std::string& line);
    bool ParseKey(const std::string& line);
    bool ParseValue(const std::string& line);
    bool ParseQuoted(const std::string& line, size_t& position, std::string& text);
    bool ParseData(const std::string& text, RegValueEdit& value);
    bool ParseHexList(const std::string& text, std::vector<uint8_t>& bytes);

    RegFile& file_;
    RegParseError& error_;
    size_t line_ = 0;
    bool version5_ = false;
    std::vector<std::string> lines_;
    // Index of the first line not yet taken; Parse and ParseHexList both advance it.
    size_t next_ = 0;
};

std::string TrimRight(const std::string& text) {
    size_t end = text.find_last_not_of(" \t");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string TrimLeft(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

bool Parser::Parse(const std::string& bytes) {
    std::string text, why;
    bool utf16 = bytes.compare(0, 2, "\xff\xfe") == 0;
    if (utf16 || bytes.compare(0, 3, "\xef\xbb\xbf") == 0) {
        if (!ToWindows1252(bytes.substr(utf16 ? 2 : 3),
                           utf16 ? UnicodeForm::Utf16Le : UnicodeForm::Utf8, text, why)) {
            line_ = std::count(text.begin(), text.end(), '\n') + 1;
            return Fail(why);
        }
    } else {
        text = bytes;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    bool header = false;
    while (next_ < lines_.size()) {
        line_ = next_ + 1;
        // Trailing blanks go here, which lets ParseKey test the last character for ']' and
        // ParseData compare a lone "-". next_ moves on first, to the line where a hex list may
        // continue.
        std::string line = TrimRight(lines_[next_++]);
        if (!header) {
            if (TrimLeft(line).empty())
                continue;
            // Leading blanks still count here, so an indented header is refused. The result holds
            // for the whole file and tells ParseData how text in hex form is encoded.
            version5_ = line == kVersion5;
            if (!version5_ && line != kRegedit4)
                return Fail("not a .reg file: the first line must be \"" + std::string(kRegedit4) +
                            "\" or \"" + kVersion5 + "\"");
            header = true;
            continue;
        }
        if (!ParseLine(TrimLeft(line)))
            return false;
    }
    if (!header) {
        line_ = 0;
        return Fail("not a .reg file: it is empty");
    }
    return true;
}

bool Parser::ParseLine(const std::string& line) {
    if (line.empty() || line[0] == ';')
        return true;
    if (line[0] == '[')
        return ParseKey(line);
    if (line[0] == '"' || line[0] == '@') {
        // This test comes first because back() needs a key to exist.
        if (file_.keys.empty())
            return Fail("a value before the first [key] line");
        if (file_.keys.back().remove)
            return Fail("a value under a key that the file deletes");
        return ParseValue(line);
    }
    return Fail("expected a [key] line, a \"name\"=value line or a ; comment");
}

// Cuts the path from between the brackets: "[-A\B]" has 6 characters, so 3 are taken from index 2,
// which gives "A\B"; without the '-' the path starts at index 1. Only the last character must be
// ']', so a key name may hold one itself.
bool Parser::ParseKey(const std::string& line) {
    if (line.back() != ']')
        return Fail("a key line must end with ']'");
    RegKeyEdit key;
    key.line = line_;
    key.remove = line.size() > 1 && line[1] == '-';
    key.path = line.substr(key.remove ? 2 : 1, line.size() - (key.remove ? 3 : 2));
    // A leading, trailing or doubled backslash would mean a key with an empty name. The blank test
    // comes first because front() and back() need a character.
    if (TrimLeft(key.path).empty() || key.path.front() == '\\' || key.path.back() == '\\' ||
        key.path.find("\\\\") != std::string::npos)
        return Fail("bad key name '" + Windows1252ToUtf8(key.path) + "'");
    file_.keys.push_back(key);
    return true;
}

// Reads from the opening quote at `position`, undoing escapes, and leaves `position` just past the
// closing quote, where the caller checks what follows. On failure `text` may hold a part.
bool Parser::ParseQuoted(const std::string& line, size_t& position, std::string& text) {
    for (++position; position < line.size(); ++position) {
        char c = line[position];
        if (c == '"') {
            ++position;
            return true;
        }
        if (c == '\\') {
            // Steps onto the escaped character, so an escaped quote does not end the text. A
            // backslash at the end leaves the quote unclosed.
            if (++position >= line.size())
                break;
            c = line[position];
            // \n and \r carry the line breaks a name may hold, which a line cannot.
            if (c == 'n' || c == 'r')
                c = c == 'n' ? '\n' : '\r';
            else if (c != '\\' && c != '"')
                return Fail("unknown escape '\\" + Windows1252ToUtf8(std::string(1, c)) +
                            "' in a quoted text");
        }
        text += c;
    }
    return Fail("a quoted text without its closing '\"'");
}

bool Parser::ParseValue(const std::string& line) {
    RegValueEdit value;
    size_t position = 0;
    if (line[0] == '@') {
        position = 1;
    } else if (!ParseQuoted(line, position, value.name)) {
        return false;
    }
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    if (position >= line.size() || line[position] != '=')
        return Fail("expected '=' after the value's name");
    std::string data = TrimLeft(line.substr(position + 1));
    if (!ParseData(data, value))
        return false;
    file_.keys.back().values.push_back(value);
    return true;
}

bool Parser::ParseData(const std::string& text, RegValueEdit& value) {
    if (text == "-") {
        value.remove = true;
        return true;
    }
    if (!text.empty() && text[0] == '"') {
        size_t position = 0;
        std::string content;
        if (!ParseQuoted(text, position, content))
            return false;
        if (position != text.size())
            return Fail("text after the closing '\"' of a value");
        value.type = kRegSz;
        value.data.assign(content.begin(), content.end());
        // The terminating zero is part of the data: "ab" becomes 61 62 00. WriteRegFile drops it
        // again when it writes quoted text.
        value.data.push_back(0);
        return true;
    }
    if (text.compare(0, 6, "dword:") == 0) {
        std::string digits = text.substr(6);
        // Checked before the conversion because stoul would also take a sign or a 0x prefix and
        // stop quietly at a bad character. Eight digits just fit 32 bits.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail("dword: wants 1 to 8 hexadecimal digits, not '" +
                        Windows1252ToUtf8(digits) + "'");
        uint32_t number = uint32_t(std::stoul(digits, nullptr, 16));
        value.type = kRegDword;
        // Lowest byte first, whatever the machine: dword:0000012c gives 2c 01 00 00.
        value.data = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                      uint8_t(number >> 24)};
        return true;
    }
    std::string list;
    if (text.compare(0, 4, "hex:") == 0) {
        value.type = kRegBinary;
        list = text.substr(4);
    } else if (text.compare(0, 4, "hex(") == 0) {
        size_t close = text.find("):");
        // In "hex(7):" the "):" is at index 5, so the type is the one character at index 4 and the
        // list starts at index 7. Without "):" the digits are empty and the check below refuses
        // the value.
        std::string digits = close == std::string::npos ? "" : text.substr(4, close - 4);
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail("hex(N): wants the type N in hexadecimal");
        value.type = uint32_t(std::stoul(digits, nullptr, 16));
        list = text.substr(close + 2);
    } else {
        return Fail("unknown value form (expected \"text\", dword:, hex:, hex(N): or -)");
    }
    // ParseHexList moves line_ to each continuation line it takes, but a conversion fault is
    // reported where the value starts.
    size_t valueLine = line_;
    if (!ParseHexList(list, value.data))
        return false;
    bool text16 = value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz;
    // In version 5, hex(1):41,00,00,00 is a UTF-16 letter A with its terminator and is stored as
    // 41 00. Zeros convert like other characters, so the separators of a hex(7) list survive.
    // Other types keep their bytes as listed.
    if (version5_ && text16) {
        std::string converted, why;
        if (!ToWindows1252(std::string(value.data.begin(), value.data.end()), UnicodeForm::Utf16Le,
                           converted, why)) {
            line_ = valueLine;
            return Fail("the text data of this value: " + why);
        }
        value.data.assign(converted.begin(), converted.end());
    }
    return true;
}

// Comma-separated byte pairs; a trailing backslash continues the list on the next line.
bool Parser::ParseHexList(const std::string& first, std::vector<uint8_t>& bytes) {
    // An empty list is accepted and gives no bytes, which is how AppendHexList writes a value
    // without data.
    std::string text = TrimRight(first);
    for (;;) {
        bool continued = !text.empty() && text.back() == '\\';
        if (continued)
            text.pop_back();
        size_t position = 0;
        while (position < text.size()) {
            while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
                ++position;
            if (position >= text.size())
                break;
            size_t end = text.find(',', position);
            std::string item =
                TrimRight(text.substr(position, end == std::string::npos ? end : end - position));
            if (item.size() != 2 || !std::isxdigit(uint8_t(item[0])) ||
                !std::isxdigit(uint8_t(item[1])))
                return Fail("bad byte '" + Windows1252ToUtf8(item) +
                            "' in a hex list (want two hexadecimal digits)");
            bytes.push_back(uint8_t(std::stoul(item, nullptr, 16)));
            if (end == std::string::npos) {
                position = text.size();
                break;
            }
            position = end + 1;
            if (text.find_first_not_of(" \t", position) == std::string::npos && !continued)
                return Fail("a hex list that ends with ','");
        }
        if (!continued)
            return true;
        if (next_ >= lines_.size())
            return Fail("a hex list continued past the end of the file");
        line_ = next_ + 1;
        text = TrimRight(TrimLeft(lines_[next_++]));
    }
}

std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            quoted += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Text that a "quoted" value gives back exactly: one terminating zero, none inside, and no
// line breaks.
bool IsPlainText(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0)
        return false;
    // Text with one of these is written by WriteRegFile as hex(1): instead, byte for byte.
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0 || data[i] == '\n' || data[i] == '\r')
            return false;
    return true;
}

// `line` arrives with the value's name and form, and is broken after a comma once it is longer
// than 76 characters. A continuation line starts with 2 blanks and grows by 3 characters a byte,
// so it breaks after 25 bytes, at 77, before its backslash is added. The last byte gets no comma,
// since ParseHexList refuses a list that ends with one.
void AppendHexList(std::string& out, std::string line, const std::vector<uint8_t>& data) {
    char item[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", data[i]);
        line += item;
        if (i + 1 < data.size()) {
            line += ',';
            if (line.size() > 76) {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    out += line + "\r\n";
}

} // namespace

// What `file` and `error` held before is cleared. Edits read before a fault are dropped too, so a
// caller never gets half a file.
bool ParseRegFile(const std::string& bytes, RegFile& file, RegParseError& error) {
    file = RegFile();
    error = RegParseError();
    Parser parser(file, error);
    if (parser.Parse(bytes))
        return true;
    file = RegFile();
    return false;
}

// Keys and values keep their order. A key marked for removal must carry no values, since ParseLine
// refuses a value under one.
std::string WriteRegFile(const RegFile& file) {
    std::string out = std::string(kRegedit4) + "\r\n";
    for (const RegKeyEdit& key : file.keys) {
        out += "\r\n[" + std::string(key.remove ? "-" : "") + key.path + "]\r\n";
        for (const RegValueEdit& value : key.values) {
            std::string line = (value.name.empty() ? "@" : Quote(value.name)) + "=";
            if (value.remove) {
                out += line + "-\r\n";
            } else if (value.type == kRegSz && IsPlainText(value.data)) {
                out += line + Quote(std::string(value.data.begin(), value.data.end() - 1)) + "\r\n";
            } else if (value.type == kRegDword && value.data.size() == 4) {
                // Joins the bytes lowest first, so 2c 01 00 00 is written as dword:0000012c. Data
                // of this type with another length takes the hex(4): form below.
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x",
                              value.data[0] | (uint32_t(value.data[1]) << 8) |
                                  (uint32_t(value.data[2]) << 16) |
                                  (uint32_t(value.data[3]) << 24));
                out += line + digits + "\r\n";
            } else if (value.type == kRegBinary) {
                AppendHexList(out, line + "hex:", value.data);
            } else {
                // The type is printed in hexadecimal, as ParseData reads it: type 11 gives
                // hex(b):.
                char form[24];
                std::snprintf(form, sizeof form, "hex(%x):", value.type);
                AppendHexList(out, line + form, value.data);
            }
        }
    }
    return out + "\r\n";
}
