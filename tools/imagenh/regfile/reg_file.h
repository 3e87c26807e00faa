// The Windows .reg text format: a parser that reads a whole file into a list of edits, or
// refuses it with the line of the first fault, and a writer for the same edits.
//
// Both headers are read: "REGEDIT4" (8-bit text) and "Windows Registry Editor Version 5.00"
// (UTF-16 with a byte-order mark as Windows writes it, or 8-bit). In version 5 files the
// hex(1), hex(2) and hex(7) data of text values is UTF-16 and is turned into 8-bit (UTF-8)
// text, as the registry's ANSI functions would give it. The writer writes REGEDIT4, whose
// data is the registry's bytes unchanged.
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
    size_t line = 0; // 1-based; 0 when the fault is not on one line
    std::string message;
};

bool ParseRegFile(const std::string& bytes, RegFile& file, RegParseError& error);
std::string WriteRegFile(const RegFile& file);

#endif
