// The largest colour profile the tool takes, at install and when matching reads one.
#ifndef IMAGENH_TOOL_PROFILE_SIZE_H
#define IMAGENH_TOOL_PROFILE_SIZE_H

#include <cstdint>

constexpr uint64_t kMaxProfileBytes = uint64_t(64) << 20;

#endif
