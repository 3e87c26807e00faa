// Whole files in and out. "-" names standard input or output. Files are written to a
// temporary file in the destination folder and renamed into place, so a reader never sees
// a partial file and a failure leaves none behind.
#ifndef IMAGENH_TOOL_FILE_IO_H
#define IMAGENH_TOOL_FILE_IO_H

#include <cstdint>
#include <string>
#include <vector>

// Reads at most `limit` bytes; a longer input is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit = uint64_t(1) << 32);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why);

#endif
