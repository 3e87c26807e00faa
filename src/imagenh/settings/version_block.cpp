// The library's version information on ELF hosts: a block laid out as a Windows
// version resource (VS_VERSIONINFO, UTF-16 keys and texts), built at compile time from
// the project's version and kept in a section of its own, where the platform's version
// service finds it by name. Windows builds carry version.rc instead of this file.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "win32.h"

namespace {

// Braces refuse narrowing, so a version part above 65535 is a compile-time error.
constexpr uint16_t kVersion[4] = {IMAGENH_VERSION_MAJOR, IMAGENH_VERSION_MINOR,
                                  IMAGENH_VERSION_PATCH, IMAGENH_VERSION_TWEAK};

struct VersionText {
    // The longest text is four numbers of five digits and three two-character separators, 26 in
    // all, which leaves room for the final zero.
    char chars[32] = {};
};

// "1, 2, 1, 1", the way resource compilers write a version.
constexpr VersionText FormatVersion() {
    VersionText text;
    size_t length = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            text.chars[length++] = ',';
            text.chars[length++] = ' ';
        }
        char digits[5] = {};
        int count = 0;
        // Digits come out lowest first, so 120 is collected as 0, 2, 1 and copied backwards below.
        // The test on count gives a part of 0 its one digit.
        for (uint16_t number = kVersion[part]; count == 0 || number > 0; number /= 10)
            digits[count++] = static_cast<char>('0' + number % 10);
        while (count > 0)
            text.chars[length++] = digits[--count];
    }
    return text;
}

constexpr VersionText kVersionText = FormatVersion();

// An append-only writer in little-endian order. It runs during constant evaluation, where a write
// past the array stops the build, so longer texts may need a larger array.
struct Block {
    uint8_t bytes[1024] = {};
    size_t size = 0;

    constexpr void Word(uint32_t word) {
        bytes[size++] = static_cast<uint8_t>(word);
        bytes[size++] = static_cast<uint8_t>(word >> 8);
    }
    constexpr void Dword(uint32_t dword) {
        Word(dword & 0xFFFF);
        Word(dword >> 16);
    }
    // Each byte becomes one UTF-16 unit, which suits ASCII text. The loop tests after writing, so
    // the terminating zero goes out too: "Ab" takes six bytes.
    constexpr void Wide(const char* text) {
        do
            Word(static_cast<uint8_t>(*text));
        while (*text++);
    }
    constexpr void Align() {
        while (size % 4)
            bytes[size++] = 0;
    }
    // A node's header and key; its length is filled in by Close.
    constexpr size_t Open(uint16_t valueLength, uint16_t type, const char* key) {
        Align();
        size_t start = size;
        Word(0);
        Word(valueLength);
        Word(type);
        Wide(key);
        Align();
        return start;
    }
    constexpr void Close(size_t start) {
        // The length covers the header, key, value and all children, so a node must be closed
        // after its children and before its next sibling opens.
        size_t length = size - start;
        bytes[start] = static_cast<uint8_t>(length);
        bytes[start + 1] = static_cast<uint8_t>(length >> 8);
    }
    constexpr void Text(const char* key, const char* value) {
        // A text value's length is counted in characters with the final zero, not in bytes:
        // "imagenh" gives 8, though it takes 16 bytes.
        uint16_t characters = 1;
        for (const char* c = value; *c; ++c)
            ++characters;
        size_t node = Open(characters, 1, key);
        Wide(value);
        Close(node);
    }
};

constexpr uint16_t kTextType = 1;
constexpr uint16_t kBinaryType = 0;

constexpr Block MakeVersionBlock() {
    Block block;
    size_t root = block.Open(sizeof(VS_FIXEDFILEINFO), kBinaryType, "VS_VERSION_INFO");
    // Version 1, 2, 1, 1 gives 0x00010002 and 0x00010001. The pair is written twice below, as file
    // version and as product version. The thirteen fields make 52 bytes, which must match the size
    // given to Open.
    const uint32_t high = static_cast<uint32_t>(kVersion[0]) << 16 | kVersion[1];
    const uint32_t low = static_cast<uint32_t>(kVersion[2]) << 16 | kVersion[3];
    for (uint32_t field :
         {static_cast<uint32_t>(VS_FFI_SIGNATURE), static_cast<uint32_t>(VS_FFI_STRUCVERSION), high,
          low, high, low, static_cast<uint32_t>(VS_FFI_FILEFLAGSMASK), 0u,
          static_cast<uint32_t>(VOS_NT_WINDOWS32), static_cast<uint32_t>(VFT_DLL), 0u, 0u, 0u})
        block.Dword(field);
    size_t strings = block.Open(0, kTextType, "StringFileInfo");
    // The key is the language and code page in hexadecimal, 0409 and 04b0 (1200). Readers build it
    // from the Translation pair, so the two must change together.
    size_t table = block.Open(0, kTextType, "040904b0");
    block.Text("CompanyName", "Quarnel");
    block.Text("FileDescription", "Image scaling and colour matching for scanner drivers");
    block.Text("FileVersion", kVersionText.chars);
    block.Text("InternalName", "imagenh");
    block.Text("OriginalFilename", "libimagenh.so");
    block.Text("ProductName", "imagenh");
    block.Text("ProductVersion", kVersionText.chars);
    block.Close(table);
    block.Close(strings);
    size_t variables = block.Open(0, kTextType, "VarFileInfo");
    size_t translation = block.Open(4, kBinaryType, "Translation");
    block.Word(0x0409); // U.S. English
    block.Word(1200);   // UTF-16
    block.Close(translation);
    block.Close(variables);
    block.Close(root);
    return block;
}

constexpr Block kBlock = MakeVersionBlock();

struct Section {
    // The bound is the size actually written, so the unused tail of the work array stays out of
    // the section.
    uint8_t bytes[kBlock.size];
};

constexpr Section Trimmed() {
    Section section{};
    for (size_t i = 0; i < kBlock.size; ++i)
        section.bytes[i] = kBlock.bytes[i];
    return section;
}

// No code refers to this object, so without the used attribute the compiler could drop it.
__attribute__((section(IMAGENH_VERSION_SECTION), used)) const Section versionBlock = Trimmed();

} // namespace
