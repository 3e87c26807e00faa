// Placeholder: filled in by the version service of the stand-in.
#ifndef IMAGENH_WIN32_VERSION_H
#define IMAGENH_WIN32_VERSION_H

#include "win32_types.h"

#endif
