// A look at a profile's tagged elements, for saying which one keeps a profile from being
// valid: the ICC.1 types each known tag may hold, and the sizes those types declare.
#ifndef IMAGENH_TOOL_PROFILE_TAGS_H
#define IMAGENH_TOOL_PROFILE_TAGS_H

#include <string>

#include "win32.h"

// The first tag, in the tag table's order, whose element cannot be what the tag holds,
// with the cause: "its 'rTRC' tag is present but cannot be read: ...". "" when every tag
// the tool knows looks whole.
std::string UnreadableTag(HPROFILE profile);

#endif
