#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_io.h"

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

} // namespace

OutputFile::~OutputFile() {
    if (descriptor_ >= 0 && kind_ != Kind::StandardOutput && kind_ != Kind::Replaced)
        ::close(descriptor_);
}

bool OutputFile::Choose(const std::string& path, std::string& why) {
    path_ = path;
    if (path == "-") {
        kind_ = Kind::StandardOutput;
        return true;
    }
    // stat follows every link, those of /proc (such as /dev/stdout) too, which name open
    // files rather than paths.
    struct stat existing;
    exists_ = ::stat(path.c_str(), &existing) == 0;
    if (exists_ && S_ISDIR(existing.st_mode)) {
        why = "is a directory";
        return false;
    }
    if (exists_ && !S_ISREG(existing.st_mode)) {
        kind_ = Kind::Device;
        return true;
    }
    if (!FollowLinks(path, target_, why))
        return false;
    struct stat named;
    if (exists_ && (::stat(target_.c_str(), &named) != 0 || named.st_dev != existing.st_dev ||
                    named.st_ino != existing.st_ino)) {
        kind_ = Kind::InPlace;
        return true;
    }
    kind_ = Kind::Replaced;
    if (exists_) {
        owner_ = existing.st_uid;
        group_ = existing.st_gid;
        mode_ = existing.st_mode & 07777;
    }
    return true;
}

bool OutputFile::Open(std::string& why) {
    switch (kind_) {
    case Kind::None:
        why = "no output chosen";
        return false;
    case Kind::StandardOutput:
        descriptor_ = STDOUT_FILENO;
        return true;
    case Kind::Device:
    case Kind::InPlace:
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY |
                                                (kind_ == Kind::InPlace ? O_TRUNC : 0));
        if (descriptor_ < 0) {
            why = "cannot open for writing: " + SystemError();
            return false;
        }
        return true;
    case Kind::Replaced:
        break;
    }
    if (!temporary_.Create(FolderOf(target_), target_.substr(target_.find_last_of('/') + 1), why))
        return false;
    descriptor_ = temporary_.Descriptor();
    writeback_.Follow(descriptor_);
    if (exists_ && ::fchown(descriptor_, owner_, group_) != 0)
        (void)::fchown(descriptor_, uid_t(-1), group_);
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    mode_t mode = sharedMode_ ? sharedMode_ : exists_ ? mode_ : 0666 & ~ProcessUmask();
    if (::fchmod(descriptor_, mode) != 0) {
        why = "cannot write: " + SystemError();
        return false;
    }
    return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size, std::string& why) {
    // A file encoded in memory comes whole: it goes out in pieces, each started for the
    // disk while the next is copied.
    constexpr size_t kPiece = size_t(8) << 20;
    bool written = true;
    for (size_t done = 0; written && done < size;) {
        size_t piece = std::min(kPiece, size - done);
        written = WriteAllTo(descriptor_, data + done, piece);
        done += piece;
        written_ += piece;
        writeback_.Reached(written_);
    }
    if (written)
        return true;
    why = (kind_ == Kind::StandardOutput ? "cannot write to standard output: " : "cannot write: ") +
          SystemError();
    return false;
}

bool OutputFile::Commit(std::string& why) {
    switch (kind_) {
    case Kind::None:
    case Kind::StandardOutput:
        return true;
    case Kind::Device:
    case Kind::InPlace: {
        int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0) {
            why = "cannot write: " + SystemError();
            return false;
        }
        return true;
    }
    case Kind::Replaced:
        break;
    }
    if (::fsync(descriptor_) != 0) {
        why = "cannot write: " + SystemError();
        return false;
    }
    descriptor_ = -1;
    return temporary_.Commit(target_, why);
}
