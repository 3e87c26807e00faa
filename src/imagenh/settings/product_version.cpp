/*
 * Reads the version string from the module's own file, makes a bounded, terminated copy of it and
 * shortens that copy in place.
 */
#include "settings/product_version.h"

#include <cstring>
#include <new>

#include "settings/module_handle.h"

char g_ProductVersion[PRODUCT_VERSION_SIZE] = {};

void ReduceProductVersion(char* text) {
    int separators = 0;
    for (char* c = text; *c; ++c) {
        // Replaced before the count below, so commas count as separators too: "1, 2, 0, 5" is cut
        // to "1. 2" and ends as "1.2".
        if (*c == ',')
            *c = '.';
        if (*c == '.' && ++separators == 2) {
            *c = '\0';
            break;
        }
    }
    char* space = std::strchr(text, ' ');
    // The extra byte moves the terminator along; the ranges overlap, hence memmove.
    if (space)
        std::memmove(space, space + 1, std::strlen(space + 1) + 1);
}

void StoreProductVersion(char* buffer, const char* text, size_t length) {
    // Only the text up to the second separator survives, so a longer one is cut.
    const void* end = std::memchr(text, '\0', length);
    size_t kept = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : length;
    if (kept > PRODUCT_VERSION_SIZE - 1)
        kept = PRODUCT_VERSION_SIZE - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    ReduceProductVersion(buffer);
}

LONG ReadProductVersion(char* buffer) {
    char fileName[MAX_PATH] = {};
    GetModuleFileNameA(g_hModule, fileName, MAX_PATH);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
    // Failures also return 0 and leave buffer untouched, so ThirdLevel, finding it still empty,
    // reads again next time.
    if (size == 0)
        return 0;
    BYTE* block = new (std::nothrow) BYTE[size];
    if (!block)
        return 0;
    char* text = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(fileName, handle, size, block) &&
        VerQueryValueA(block, "\\StringFileInfo\\040904b0\\ProductVersion",
                       reinterpret_cast<LPVOID*>(&text), &length) &&
        text) {
        // text points into block, so it is copied before block is freed.
        StoreProductVersion(buffer, text, length);
    }
    delete[] block;
    return 0;
}
