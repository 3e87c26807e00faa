// The library's product version, reduced to major and minor number ("1.2"): the
// component of the device keys that keeps each version's settings apart.
#ifndef IMAGENH_PRODUCT_VERSION_H
#define IMAGENH_PRODUCT_VERSION_H

#include <cstddef>

#include "win32.h"

constexpr int PRODUCT_VERSION_SIZE = 24;

// Empty until the first settings operation that needs it reads the version resource;
// once it holds text it keeps it.
extern char g_ProductVersion[PRODUCT_VERSION_SIZE];

// Fills buffer (PRODUCT_VERSION_SIZE bytes, empty) from the version resource of the
// library's own file; leaves it empty when there is none. Always 0.
LONG ReadProductVersion(char* buffer);

// The reduction of a product version text in place: "," becomes ".", the text ends at
// its second separator, then its first space goes.
void ReduceProductVersion(char* text);

// Copies at most length characters of text, cut to fit the buffer, and reduces them.
void StoreProductVersion(char* buffer, const char* text, size_t length);

#endif
