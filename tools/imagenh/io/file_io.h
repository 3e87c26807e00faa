// Whole files in and out. "-" names standard input or output. Files are written to a
// temporary file in the destination folder and renamed into place, so a reader never sees
// a partial file and a failure leaves none behind.
#ifndef IMAGENH_TOOL_FILE_IO_H
#define IMAGENH_TOOL_FILE_IO_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads at most `limit` bytes; a longer input is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit = uint64_t(1) << 32);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why);
// Writes a file whose bytes `fill` writes into the descriptor it is given: standard output
// for "-", else a new file beside the target, renamed into place once filled. `fill`
// fills `why` in full when it fails, and no file is left behind.
bool WriteFileWith(const std::string& path,
                   const std::function<bool(int descriptor, std::string& why)>& fill,
                   std::string& why);
// Writes all of `size` bytes to a descriptor; false with errno set.
bool WriteAllTo(int descriptor, const uint8_t* data, size_t size);

#endif
