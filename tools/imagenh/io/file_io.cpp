/*
 * Moves whole files between memory and a path or descriptor. A read goes through a fixed chunk
 * into the caller's vector, with the limit checked before each append, and a failed read leaves
 * that vector empty. A write by path hands its buffer to an OutputFile, which passes the bytes on
 * to WriteAllTo. That loop reports failure through errno, while reads and writes by path put a
 * message in `why`.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "memory_limit.h"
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
    // The chain stops at the first step that fails, so Commit is reached only once every byte has
    // been written, and `why` comes from the failing step.
    return output.Choose(path, why) && output.Open(why) && output.Write(data, size, why) &&
           output.Commit(why);
}

} // namespace

bool WriteAllTo(int descriptor, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 with bytes still to go counts as failure, since retrying it could loop
        // forever.
        if (written <= 0)
            return false;
        // A write may take only part of the bytes, so the next one starts where it stopped.
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   uint64_t limit) {
    ReadLimits limits;
    limits.bytes = limit;
    return ReadWholeFile(path, data, why, limits);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& why,
                   const ReadLimits& limits) {
    int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        why = "cannot open: " + SystemError();
        return false;
    }
    const std::string tooLarge = "the file is larger than " +
                                 (limits.name.empty() ? MemorySizeText(limits.bytes) : limits.name);
    struct stat info;
    // When fstat fails the read still goes ahead, and the check in the loop alone enforces the
    // limit.
    bool known = ::fstat(descriptor, &info) == 0;
    bool ok = true;
    if (known && S_ISDIR(info.st_mode)) {
        why = "is a directory";
        ok = false;
    } else if (known && S_ISREG(info.st_mode) && uint64_t(info.st_size) > limits.bytes) {
        why = tooLarge;
        ok = false;
    }
    data.clear();
    try {
        // A regular file's size is known; anything else grows its buffer as it comes,
        // never beyond the limit.
        if (ok && known && S_ISREG(info.st_mode))
            data.reserve(size_t(info.st_size));
        bool screened = !limits.screen;
        uint8_t chunk[1 << 16];
        while (ok) {
            ssize_t count = ::read(descriptor, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                why = "cannot read: " + SystemError();
                ok = false;
                break;
            }
            // Also catches a regular file that has grown since fstat. An input of exactly the
            // limit passes.
            if (data.size() + size_t(count) > limits.bytes) {
                why = tooLarge;
                ok = false;
                break;
            }
            // Without a known size the capacity starts at 1 MiB and doubles to 2, 4 and so on,
            // capped at the limit. The check above ensures that the capped size still holds this
            // chunk.
            if (data.size() + size_t(count) > data.capacity())
                data.reserve(size_t(std::min<uint64_t>(
                    limits.bytes, std::max<uint64_t>(data.capacity() * 2, 1 << 20))));
            data.insert(data.end(), chunk, chunk + count);
            // Runs once. A read can bring up to 64 KiB, so the screen may see more than
            // kScreenedBytes; at the end of a shorter input it sees what there is, even nothing.
            if (!screened && (count == 0 || data.size() >= kScreenedBytes)) {
                screened = true;
                ok = limits.screen(data, why);
            }
            if (count == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read the file";
        ok = false;
    }
    // Standard input was not opened here, so it stays open.
    if (path != "-")
        ::close(descriptor);
    if (!ok)
        data.clear();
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
