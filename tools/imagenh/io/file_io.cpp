#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::string SystemError() {
    return std::strerror(errno);
}

// Read once: umask can only be read by setting it, which must not race with other threads.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        mode_t value = ::umask(0);
        ::umask(value);
        return value;
    }();
    return mask;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, std::string& why) {
    return WriteFileWith(
        path,
        [&path, data, size](int descriptor, std::string& failure) {
            if (WriteAllTo(descriptor, data, size))
                return true;
            failure = (path == "-" ? "cannot write to standard output: " : "cannot write: ") +
                      SystemError();
            return false;
        },
        why);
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

bool WriteFileWith(const std::string& path,
                   const std::function<bool(int descriptor, std::string& why)>& fill,
                   std::string& why) {
    if (path == "-")
        return fill(STDOUT_FILENO, why);
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        why = "is a directory";
        return false;
    }
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string temporary = FolderOf(path) + "/." + base + ".XXXXXX";
    int descriptor = ::mkstemp(&temporary[0]);
    if (descriptor < 0) {
        why = "cannot create a file in " + FolderOf(path) + ": " + SystemError();
        return false;
    }
    // mkstemp makes the file private; give it the permissions a new file gets.
    bool ok = ::fchmod(descriptor, 0666 & ~ProcessUmask()) == 0;
    if (!ok)
        why = "cannot write: " + SystemError();
    ok = ok && fill(descriptor, why);
    if (ok && ::fsync(descriptor) != 0) {
        why = "cannot write: " + SystemError();
        ok = false;
    }
    if (::close(descriptor) != 0 && ok) {
        why = "cannot write: " + SystemError();
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        why = "cannot replace the file: " + SystemError();
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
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

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& why) {
    return WriteBytes(path, data.data(), data.size(), why);
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why) {
    return WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), why);
}
