// Device associations, kept in the machine hive under a key of the stand-in's own:
// one REG_MULTI_SZ value per device name, listing profile file names in the order
// they were associated.
#ifndef IMAGENH_PLATFORM_ASSOCIATIONS_H
#define IMAGENH_PLATFORM_ASSOCIATIONS_H

#include <string>
#include <vector>

#include "win32.h"

namespace platform {

// ERROR_SUCCESS, with no names for a device without associations, or the
// registry's error.
LONG ReadAssociations(const char* deviceName, std::vector<std::string>& profiles);

} // namespace platform

#endif
