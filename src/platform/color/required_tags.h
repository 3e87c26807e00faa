// Whether a profile has the tags ICC.1 requires of every profile, of its class, and of
// its colour spaces.
#ifndef IMAGENH_PLATFORM_REQUIRED_TAGS_H
#define IMAGENH_PLATFORM_REQUIRED_TAGS_H

#include <lcms2.h>

#include "win32.h"

namespace platform {

// True when each required tag is present and LittleCMS reads it as a tag of its kind.
// A LUT-based profile needs only the intent-0 tags its class asks for (A2B0, and
// B2A0 where the class converts both ways): they serve every intent.
// The header is the profile's own, in host byte order.
bool HasRequiredTags(cmsHPROFILE profile, const PROFILEHEADER& header);

} // namespace platform

#endif
