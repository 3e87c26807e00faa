/*
 * Builds the software name by joining string literals at compile time.
 */
#include "software.h"

#ifndef IMAGENH_VERSION
#define IMAGENH_VERSION "unknown"
#endif

std::string SoftwareName() {
    return "imagenh " IMAGENH_VERSION;
}
