// Whole files in and out. "-" names standard input or output. A regular file is written to
// a temporary file beside it and renamed into place, so a reader never sees a partial file
// and a failure leaves none behind; a file it replaces keeps its mode, owner and group. A
// symbolic link is followed and its target replaced, the link kept. A FIFO or a device is
// written in place as a stream.
#ifndef IMAGENH_TOOL_FILE_IO_H
#define IMAGENH_TOOL_FILE_IO_H

#include <cstdint>
#include <string>
#include <vector>

// Reads at most `limit` bytes; a longer input is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit = uint64_t(1) << 32);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why);
// Whether two paths name one file (after links), by device and inode; false when either
// cannot be looked up.
bool SameFile(const std::string& a, const std::string& b);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why);

#endif
