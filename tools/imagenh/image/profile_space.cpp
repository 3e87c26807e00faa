#include "profile_space.h"

#include <cstring>

bool ProfileFitsPage(const Bytes& profile, const Page& page) {
    // The colour space signature sits at bytes 16 to 19 of the 128-byte header.
    if (profile.size() < 128)
        return false;
    const char* space = reinterpret_cast<const char*>(profile.data()) + 16;
    return std::memcmp(space, page.IsRgb() ? "RGB " : "GRAY", 4) == 0;
}
