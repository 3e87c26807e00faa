// Where an output's bytes go, chosen once from its path. "-" is standard output. A FIFO, a
// terminal or another device takes the bytes in place, as a stream; so does a regular file
// reached by a name that no new file can be put beside (it is truncated). Any other regular
// file, new or not, is written to a temporary file beside it that is renamed into place at
// Commit, so a reader never sees a partial file and a failure or a signal leaves none
// behind; a file it replaces keeps its mode, owner and group. A symbolic link is followed
// and its target replaced, the link kept.
#ifndef IMAGENH_TOOL_OUTPUT_FILE_H
#define IMAGENH_TOOL_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "temporary_file.h"
#include "writeback.h"

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output not committed is given up: a temporary file is removed.
    ~OutputFile();

    // Decides how `path` is written, touching nothing; false with `why` for a folder or a
    // broken chain of links.
    bool Choose(const std::string& path, std::string& why);
    // Gives the file this mode, new or replaced, whatever the umask (for shared files).
    void ShareWithMode(mode_t mode) { sharedMode_ = mode; }
    // Whether the bytes go out as a stream that cannot seek and cannot be taken back:
    // standard output, a FIFO, a device.
    bool Streams() const { return kind_ == Kind::StandardOutput || kind_ == Kind::Device; }
    // Opens what was chosen: makes the temporary file, or opens the file in place.
    bool Open(std::string& why);
    // The open output, for a writer that writes itself (from its current position on),
    // and what that writer tells of how far it has written.
    int Descriptor() const { return descriptor_; }
    Writeback& WrittenSoFar() { return writeback_; }
    bool Write(const uint8_t* data, size_t size, std::string& why);
    // Ends the output: a temporary file is synced and renamed into place.
    bool Commit(std::string& why);

  private:
    enum class Kind { None, StandardOutput, Device, InPlace, Replaced };

    Kind kind_ = Kind::None;
    std::string path_;   // as given, for a file written in place
    std::string target_; // the file a new one replaces, links followed
    bool exists_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    mode_t mode_ = 0;
    mode_t sharedMode_ = 0; // 0 when not shared
    int descriptor_ = -1;
    uint64_t written_ = 0; // by Write
    // A temporary file is synced at Commit: its bytes start for the disk as they come.
    Writeback writeback_;
    TemporaryFile temporary_;
};

#endif
