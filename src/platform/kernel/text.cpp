/*
 * Windows string calls over the C library; wsprintfA passes its format through HostFormat before
 * printing, and null arguments give null or 0.
 */
#include "win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFormattedLimit = 1024; // bytes, the terminating zero included

// A Windows format where "l" means 32 bits, rewritten for the host's printf, where
// int is the 32-bit type. Only the length letters inside a conversion change.
std::string HostFormat(const char* format) {
    std::string host;
    bool inConversion = false;
    for (const char* c = format; *c; ++c) {
        if (!inConversion) {
            host += *c;
            inConversion = *c == '%';
            continue;
        }
        // Where long is 64 bits, "%ld" would read too wide an argument, so "%08lX" becomes "%08X".
        if (*c == 'l')
            continue;
        host += *c;
        // These characters keep the conversion open; any other, such as "d" or the second "%" of
        // "%%", ends it.
        inConversion = std::strchr("-+ #0123456789.h", *c) != nullptr;
    }
    return host;
}

} // namespace

extern "C" {

LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
    if (!destination || !source)
        return nullptr;
    std::memmove(destination, source, std::strlen(source) + 1);
    return destination;
}

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, INT maxLength) {
    if (!destination || !source || maxLength <= 0)
        return nullptr;
    // One byte stays reserved for the terminator: maxLength 4 copies at most 3 characters, and
    // maxLength 1 stores just the zero.
    size_t length = strnlen(source, static_cast<size_t>(maxLength) - 1);
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

INT lstrlenA(LPCSTR text) {
    return text ? static_cast<INT>(std::strlen(text)) : 0;
}

INT wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (!buffer || !format)
        return 0;
    std::string hostFormat = HostFormat(format);
    va_list arguments;
    va_start(arguments, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written = std::vsnprintf(buffer, kFormattedLimit, hostFormat.c_str(), arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length before cutting, so a 2000-character result is reported as 1023,
    // the characters actually stored.
    return written < static_cast<int>(kFormattedLimit) ? written
                                                       : static_cast<int>(kFormattedLimit) - 1;
}
}
