// Placeholder: filled in by the kernel service of the stand-in.
#ifndef IMAGENH_WIN32_KERNEL_H
#define IMAGENH_WIN32_KERNEL_H

#include "win32_types.h"

#endif
