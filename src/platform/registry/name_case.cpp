/*
 * Folds single Windows-1252 bytes to lower case and gives SQLite a collation built on that
 * folding, so name comparisons in SQL match accented letters too.
 */
#include "registry/name_case.h"

#include <algorithm>

namespace platform::registry {

namespace {

int CompareFolded(void*, int leftSize, const void* left, int rightSize, const void* right) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    int common = std::min(leftSize, rightSize);
    for (int i = 0; i < common; ++i) {
        int difference = FoldCase(a[i]) - FoldCase(b[i]);
        if (difference != 0)
            return difference;
    }
    // When one name is a prefix of the other, the shorter sorts first; names are equal only if
    // their lengths are too.
    return leftSize - rightSize;
}

} // namespace

unsigned char FoldCase(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: // S with caron
    case 0x8C: // ligature OE
    case 0x8E: // Z with caron
        return static_cast<unsigned char>(c + 0x10);
    // Adding 0x10 here would give 0xAF, not the lower-case letter at 0xFF.
    case 0x9F: // Y with diaeresis
        return 0xFF;
    default:
        return c;
    }
}

int UseNameCase(sqlite3* db) {
    return sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, CompareFolded);
}

} // namespace platform::registry
