// Version information from the version block in a file's IMAGENH_VERSION_SECTION.
//
// The block is laid out as on Windows: nodes of WORD length, WORD value length, WORD
// type (1 text, 0 binary), a zero-terminated UTF-16 key, the value and the children,
// each part aligned to 4 bytes. The buffer the caller receives holds the block and,
// behind it, room for the ANSI copies of its texts that VerQueryValueA hands out.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/host_path.h"
#include "version/elf_section.h"
#include "win32.h"

namespace {

constexpr size_t kHeaderSize = 6;

size_t Aligned(size_t offset) {
    return (offset + 3) & ~size_t(3);
}

uint16_t WordAt(const uint8_t* block, size_t offset) {
    return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

// The root's length, when the section holds a plausible block.
bool BlockLength(const std::vector<uint8_t>& section, size_t* length) {
    if (section.size() < kHeaderSize)
        return false;
    *length = WordAt(section.data(), 0);
    return *length >= kHeaderSize && *length <= section.size();
}

size_t BufferSize(size_t blockLength) {
    return Aligned(blockLength) + blockLength;
}

struct Node {
    size_t start = 0;
    size_t end = 0;
    size_t valueLength = 0;
    uint16_t type = 0;
    size_t key = 0;   // offset of the UTF-16 key
    size_t value = 0; // offset of the value, aligned
};

// The node at offset, when it lies wholly inside limit and its key is terminated there.
bool ReadNode(const uint8_t* block, size_t offset, size_t limit, Node* node) {
    if (offset + kHeaderSize > limit)
        return false;
    node->start = offset;
    node->end = offset + WordAt(block, offset);
    node->valueLength = WordAt(block, offset + 2);
    node->type = WordAt(block, offset + 4);
    node->key = offset + kHeaderSize;
    if (node->end > limit || node->end < node->key)
        return false;
    size_t c = node->key;
    while (c + 2 <= node->end && WordAt(block, c) != 0)
        c += 2;
    if (c + 2 > node->end)
        return false;
    node->value = Aligned(c + 2);
    return true;
}

size_t ValueBytes(const Node& node) {
    return node.type == 1 ? node.valueLength * 2 : node.valueLength;
}

bool KeyIs(const uint8_t* block, const Node& node, const std::string& name) {
    size_t c = node.key;
    for (char wanted : name) {
        uint16_t have = WordAt(block, c);
        auto lower = [](uint16_t ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; };
        if (lower(have) != lower(static_cast<uint8_t>(wanted)))
            return false;
        c += 2;
    }
    return WordAt(block, c) == 0;
}

bool FindChild(const uint8_t* block, const Node& parent, const std::string& name, Node* child) {
    for (size_t offset = Aligned(parent.value + ValueBytes(parent)); offset < parent.end;
         offset = Aligned(child->end)) {
        if (!ReadNode(block, offset, parent.end, child) || child->end == child->start)
            return false;
        if (KeyIs(block, *child, name))
            return true;
    }
    return false;
}

bool ReadBlock(LPCSTR fileName, std::vector<uint8_t>* section, size_t* length) {
    if (!fileName ||
        !platform::version::ReadElfSection(fileName, IMAGENH_VERSION_SECTION, section)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    if (!BlockLength(*section, length)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle)
        *handle = 0;
    std::vector<uint8_t> section;
    size_t length = 0;
    if (!ReadBlock(fileName, &section, &length))
        return 0;
    return static_cast<DWORD>(BufferSize(length));
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
    std::vector<uint8_t> section;
    size_t length = 0;
    if (!data || !ReadBlock(fileName, &section, &length))
        return FALSE;
    if (size < BufferSize(length)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(data, 0, BufferSize(length));
    std::memcpy(data, section.data(), length);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (!block || !subBlock || !buffer)
        return FALSE;
    uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(block));
    Node node;
    if (!ReadNode(bytes, 0, WordAt(bytes, 0), &node) || node.value + ValueBytes(node) > node.end)
        return FALSE;
    for (const std::string& part : platform::PathParts(subBlock)) {
        Node child;
        if (!FindChild(bytes, node, part, &child))
            return FALSE;
        node = child;
    }
    if (node.value + ValueBytes(node) > node.end || (node.type != 1 && node.valueLength == 0))
        return FALSE;
    if (node.type != 1) {
        *buffer = bytes + node.value;
        if (length)
            *length = static_cast<UINT>(node.valueLength);
        return TRUE;
    }
    // Each text's ANSI copy lies at half its UTF-16 offset in the room behind the block,
    // so no two copies overlap.
    char* text = reinterpret_cast<char*>(bytes + Aligned(WordAt(bytes, 0)) + node.value / 2);
    size_t count = 0;
    // The value length counts the terminating zero, which the copy writes itself.
    for (size_t c = node.value; count + 1 < node.valueLength && WordAt(bytes, c) != 0; c += 2) {
        uint16_t ch = WordAt(bytes, c);
        text[count++] = ch < 0x100 ? static_cast<char>(ch) : '?';
    }
    text[count] = '\0';
    *buffer = text;
    if (length)
        *length = static_cast<UINT>(count + 1);
    return TRUE;
}
}
