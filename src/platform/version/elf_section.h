// Reads one named section of an ELF file.
#ifndef IMAGENH_PLATFORM_VERSION_ELF_SECTION_H
#define IMAGENH_PLATFORM_VERSION_ELF_SECTION_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform::version {

// The contents of the first section called name; false when the file cannot be read,
// is no 64-bit ELF file or has no such section with contents.
bool ReadElfSection(const std::string& path, const std::string& name, std::vector<uint8_t>* out);

} // namespace platform::version

#endif
