// Whole files in and out. "-" names standard input or output; an output is written as
// OutputFile (output_file.h) says.
#ifndef IMAGENH_TOOL_FILE_IO_H
#define IMAGENH_TOOL_FILE_IO_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a file read whole may be. A regular file larger than `bytes` is refused before it
// is read, anything else (a pipe, a device) as soon as it passes them.
struct ReadLimits {
    uint64_t bytes = uint64_t(1) << 32;
    std::string name; // how messages name the limit; its size when empty
    // Looks at the first kScreenedBytes (or the whole file, when shorter) before the rest is
    // read; false with `why` refuses the file.
    std::function<bool(const std::vector<uint8_t>& start, std::string& why)> screen;
};
constexpr size_t kScreenedBytes = 16;

// Reads at most `limit` bytes; a longer input is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit = uint64_t(1) << 32);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   const ReadLimits& limits);
// Written as OutputFile writes; `sharedMode`, when not 0, is the file's mode whatever the
// umask.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why,
                    mode_t sharedMode = 0);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why);
// Writes all of `size` bytes to a descriptor; false with errno set.
bool WriteAllTo(int descriptor, const uint8_t* data, size_t size);
// The file a path names (after links) as its device and inode; false when it cannot be
// looked up. Two paths name one file when these are equal.
using FileIdentity = std::pair<uint64_t, uint64_t>;
bool IdentityOf(const std::string& path, FileIdentity& identity);

#endif
