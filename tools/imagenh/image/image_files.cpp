#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_io.h"

namespace {

// An open regular file that starts like a TIFF, or -1.
int OpenTiffFile(const std::string& path, uint64_t& size) {
    if (path == "-")
        return -1;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat info;
    Bytes start(4);
    ImageFormat format;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        ::pread(descriptor, start.data(), start.size(), 0) == ssize_t(start.size()) &&
        DetectFormat(start, format) && format == ImageFormat::Tiff) {
        size = uint64_t(info.st_size);
        return descriptor;
    }
    ::close(descriptor);
    return -1;
}

} // namespace

PageReader::~PageReader() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool PageReader::Open(const std::string& path, std::string& why, const CodecOptions& options) {
    uint64_t size = 0;
    descriptor_ = OpenTiffFile(path, size);
    if (descriptor_ >= 0)
        return tiff_.OpenFile(descriptor_, size, why, options);
    // Anything else, and every failure to open, takes the general way with its messages.
    Bytes data;
    return ReadWholeFile(path, data, why) && DecodeImage(data, pages_, why, options);
}

size_t PageReader::PageCount() const {
    return descriptor_ >= 0 ? tiff_.PageCount() : pages_.size();
}

bool PageReader::Next(Page& page, const Progress& progress, std::string& why) {
    if (descriptor_ >= 0)
        return tiff_.Next(page, progress, why);
    why.clear();
    if (next_ == pages_.size())
        return false;
    page = std::move(pages_[next_++]);
    progress(1.0);
    return true;
}

namespace {

// Hands each supplied page to `write` until the last; false with `why` empty when the
// supply stops.
bool WritePages(const PageSupply& supply,
                const std::function<bool(Page& page, size_t index, std::string& why)>& write,
                std::string& why) {
    for (size_t i = 0;; ++i) {
        Page page;
        bool done = false;
        if (!supply(page, done)) {
            why.clear();
            return false;
        }
        if (done)
            return true;
        if (!write(page, i, why))
            return false;
    }
}

} // namespace

bool WriteImageFile(const std::string& path, ImageFormat format, size_t pageCount, unsigned threads,
                    const PageSupply& supply, const std::function<Progress(size_t page)>& progress,
                    std::string& why, const CodecOptions& options) {
    // Straight into a new file only: libtiff seeks back as it writes, and a stream that
    // failed on a later page would keep the pages before it.
    const bool direct = !WrittenAsStream(path);
    if (format == ImageFormat::Tiff && direct)
        return WriteFileWith(
            path,
            [&](int descriptor, std::string& failure) {
                TiffWriter writer;
                return writer.OpenFile(descriptor, pageCount, failure, options) &&
                       WritePages(
                           supply,
                           [&](Page& page, size_t i, std::string& failed) {
                               return writer.Write(page, threads, progress(i), failed);
                           },
                           failure) &&
                       writer.Close(failure);
            },
            why);
    if (FormatIsPnm(format) && direct)
        return WriteFileWith(
            path,
            [&](int descriptor, std::string& failure) {
                auto toFile = [descriptor](const Bytes& bytes, std::string& failed) {
                    if (WriteAllTo(descriptor, bytes.data(), bytes.size()))
                        return true;
                    failed = std::string("cannot write: ") + std::strerror(errno);
                    return false;
                };
                return WritePages(
                    supply,
                    [&](Page& page, size_t i, std::string& failed) {
                        if (!EncodePnmPage(format, page, toFile, failed))
                            return false;
                        progress(i)(1.0);
                        return true;
                    },
                    failure);
            },
            why);
    std::vector<Page> pages;
    auto keep = [&pages](Page& page, size_t, std::string&) {
        pages.push_back(std::move(page));
        return true;
    };
    Bytes encoded;
    if (!WritePages(supply, keep, why) || !EncodeImage(format, pages, encoded, why, options) ||
        !WriteWholeFile(path, encoded, why))
        return false;
    progress(pages.empty() ? 0 : pages.size() - 1)(1.0);
    return true;
}
