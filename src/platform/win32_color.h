// Placeholder: filled in by the color service of the stand-in.
#ifndef IMAGENH_WIN32_COLOR_H
#define IMAGENH_WIN32_COLOR_H

#include "win32_types.h"

#endif
