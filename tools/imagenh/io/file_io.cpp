#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "output_file.h"

namespace {

std::string SystemError() {
    return std::strerror(errno);
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, mode_t sharedMode,
                std::string& why) {
    OutputFile output;
    if (sharedMode)
        output.ShareWithMode(sharedMode);
    return output.Choose(path, why) && output.Open(why) && output.Write(data, size, why) &&
           output.Commit(why);
}

} // namespace

bool WriteAllTo(int descriptor, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit) {
    int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        why = "cannot open: " + SystemError();
        return false;
    }
    struct stat info;
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        why = "is a directory";
        ::close(descriptor);
        return false;
    }
    data.clear();
    bool ok = true;
    try {
        uint8_t chunk[1 << 16];
        for (;;) {
            ssize_t count = ::read(descriptor, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                why = "cannot read: " + SystemError();
                ok = false;
                break;
            }
            if (count == 0)
                break;
            if (data.size() + size_t(count) > limit) {
                why = "the file is too large";
                ok = false;
                break;
            }
            data.insert(data.end(), chunk, chunk + count);
        }
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read the file";
        ok = false;
    }
    if (path != "-")
        ::close(descriptor);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why,
                    mode_t sharedMode) {
    return WriteBytes(path, data.data(), data.size(), sharedMode, why);
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why) {
    return WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, why);
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
    return true;
}
