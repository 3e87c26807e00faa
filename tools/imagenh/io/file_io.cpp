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

// The file a path finally names: symbolic links are followed one by one (a relative link
// from its own folder), so that a link to a file not yet made names that file.
bool FollowLinks(const std::string& path, std::string& target, std::string& why) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string link(size_t(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        ssize_t length = ::readlink(target.c_str(), &link[0], link.size());
        if (length < 0) {
            why = "cannot read the symbolic link " + target + ": " + SystemError();
            return false;
        }
        link.resize(size_t(length));
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    why = "too many levels of symbolic links";
    return false;
}

using Filler = std::function<bool(int descriptor, std::string& why)>;

// A FIFO, a terminal or another device takes the bytes as a stream: it is never replaced.
// So is a regular file that has no name to put a new file beside (`truncate` then).
bool WriteInPlace(const std::string& target, bool truncate, const Filler& fill, std::string& why) {
    int descriptor =
        ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0));
    if (descriptor < 0) {
        why = "cannot open for writing: " + SystemError();
        return false;
    }
    bool ok = fill(descriptor, why);
    if (::close(descriptor) != 0 && ok) {
        why = "cannot write: " + SystemError();
        ok = false;
    }
    return ok;
}

// A temporary file beside the target, renamed over it; a file it replaces keeps its mode,
// and its owner and group as far as this user may give them.
bool ReplaceAtomically(const std::string& target, const struct stat* replaced, const Filler& fill,
                       std::string& why) {
    std::string base = target.substr(target.find_last_of('/') + 1);
    std::string temporary = FolderOf(target) + "/." + base + ".XXXXXX";
    int descriptor = ::mkstemp(&temporary[0]);
    if (descriptor < 0) {
        why = "cannot create a file in " + FolderOf(target) + ": " + SystemError();
        return false;
    }
    if (replaced && ::fchown(descriptor, replaced->st_uid, replaced->st_gid) != 0)
        (void)::fchown(descriptor, uid_t(-1), replaced->st_gid);
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    mode_t mode = replaced ? replaced->st_mode & 07777 : 0666 & ~ProcessUmask();
    bool ok = ::fchmod(descriptor, mode) == 0;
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
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        why = "cannot replace the file: " + SystemError();
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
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

bool WriteFileWith(const std::string& path, const Filler& fill, std::string& why) {
    if (path == "-")
        return fill(STDOUT_FILENO, why);
    // stat follows every link, those of /proc (such as /dev/stdout) too, which name open
    // files rather than paths.
    struct stat existing;
    bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        why = "is a directory";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode))
        return WriteInPlace(path, false, fill, why);
    std::string target;
    if (!FollowLinks(path, target, why))
        return false;
    if (!exists)
        return ReplaceAtomically(target, nullptr, fill, why);
    struct stat named;
    if (::stat(target.c_str(), &named) != 0 || named.st_dev != existing.st_dev ||
        named.st_ino != existing.st_ino)
        return WriteInPlace(path, true, fill, why);
    return ReplaceAtomically(target, &existing, fill, why);
}

bool WrittenAsStream(const std::string& path) {
    struct stat existing;
    return path == "-" || (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
                           !S_ISDIR(existing.st_mode));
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

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
    return true;
}
