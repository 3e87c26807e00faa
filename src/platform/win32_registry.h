// Placeholder: filled in by the registry service of the stand-in.
#ifndef IMAGENH_WIN32_REGISTRY_H
#define IMAGENH_WIN32_REGISTRY_H

#include "win32_types.h"

#endif
