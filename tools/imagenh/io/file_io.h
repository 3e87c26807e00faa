// Whole files in and out. "-" names standard input or output. A regular file is written to
// a temporary file beside it and renamed into place, so a reader never sees a partial file
// and a failure leaves none behind; a file it replaces keeps its mode, owner and group. A
// symbolic link is followed and its target replaced, the link kept. A FIFO or a device is
// written in place as a stream.
#ifndef IMAGENH_TOOL_FILE_IO_H
#define IMAGENH_TOOL_FILE_IO_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Reads at most `limit` bytes; a longer input is refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit = uint64_t(1) << 32);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why);
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why);
// Writes a file whose bytes `fill` writes into the descriptor it is given: standard output
// for "-", the file itself for a FIFO or device, else a new file beside the target, renamed
// into place once filled. `fill` fills `why` in full when it fails, and no file is left
// behind.
bool WriteFileWith(const std::string& path,
                   const std::function<bool(int descriptor, std::string& why)>& fill,
                   std::string& why);
// Whether WriteFileWith gives `fill` a stream that cannot seek (standard output, a FIFO, a
// device) rather than a new regular file.
bool WrittenAsStream(const std::string& path);
// Writes all of `size` bytes to a descriptor; false with errno set.
bool WriteAllTo(int descriptor, const uint8_t* data, size_t size);
// The file a path names (after links) as its device and inode; false when it cannot be
// looked up. Two paths name one file when these are equal.
using FileIdentity = std::pair<uint64_t, uint64_t>;
bool IdentityOf(const std::string& path, FileIdentity& identity);

#endif
