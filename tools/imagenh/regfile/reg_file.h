// The Windows .reg text format: a parser that reads a whole file into a list of edits, or
// refuses it with the line of the first fault, and a writer for the same edits.
//
// The edits hold the registry's 8-bit text, which is Windows-1252 (see windows_1252.h).
// Both headers are read: "REGEDIT4" and "Windows Registry Editor Version 5.00". A file
// with a UTF-16 or UTF-8 byte-order mark is converted to Windows-1252, one without is
// Windows-1252 already; in version 5 files the hex(1), hex(2) and hex(7) data of text
// values is UTF-16 and is converted too. A character that Windows-1252 does not have
// refuses the file. The writer writes REGEDIT4, whose text and data are the registry's
// bytes unchanged, so what it writes reads back to the same bytes. In quoted text, besides
// \\ and \", \n and \r stand for the line breaks that a name may hold.
#ifndef IMAGENH_TOOL_REG_FILE_H
#define IMAGENH_TOOL_REG_FILE_H

#include <cstdint>
#include <string>
#include <vector>

struct RegValueEdit {
    std::string name; // "" for the key's default value (@)
    bool remove = false;
    uint32_t type = 0; // REG_SZ 1, REG_BINARY 3, REG_DWORD 4, ...
    std::vector<uint8_t> data;
};

struct RegKeyEdit {
    std::string path;    // as written, from the root key name on ("HKEY_LOCAL_MACHINE\...")
    bool remove = false; // [-KEY]: the key and everything below it
    std::vector<RegValueEdit> values;
    size_t line = 0; // where the key's line is, for messages about it
};

struct RegFile {
    std::vector<RegKeyEdit> keys;
};

struct RegParseError {
    size_t line = 0;     // 1-based; 0 when the fault is not on one line
    std::string message; // UTF-8, for the terminal
};

bool ParseRegFile(const std::string& bytes, RegFile& file, RegParseError& error);
std::string WriteRegFile(const RegFile& file);

#endif
