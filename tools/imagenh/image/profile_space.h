// Whether an embedded colour profile describes pages of this kind (an RGB profile on an RGB
// page, a grey one on a grey page); writers embed only profiles that fit.
#ifndef IMAGENH_TOOL_PROFILE_SPACE_H
#define IMAGENH_TOOL_PROFILE_SPACE_H

#include "page.h"

bool ProfileFitsPage(const Bytes& profile, const Page& page);

#endif
