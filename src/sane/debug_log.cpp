/*
 * Prints a message to standard error when SANE_DEBUG_IMAGENH, read anew at each call, is at least
 * its level; longer texts are cut to 1023 characters.
 */
#include "debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void DebugLog(int level, const char* format, ...) {
    const char* wanted = std::getenv("SANE_DEBUG_IMAGENH");
    if (!wanted || std::atoi(wanted) < level)
        return;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "[imagenh] %s\n", message);
}
