#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool PageReader::Open(const std::string& path, const Progress& progress, std::string& why,
                      const CodecOptions& options) {
    uint64_t size = 0;
    descriptor_ = OpenTiffFile(path, size);
    if (descriptor_ >= 0)
        return tiff_.OpenFile(descriptor_, size, why, options);
    // Anything else, and every failure to open, takes the general way with its messages.
    Bytes data;
    if (!ReadWholeFile(path, data, why) || !DecodeImage(data, pages_, why, options))
        return false;
    progress(1.0);
    return true;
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

bool WriteImageFile(const std::string& path, ImageFormat format, size_t pageCount, unsigned threads,
                    const PageSupply& supply, const std::function<Progress(size_t page)>& progress,
                    std::string& why, const CodecOptions& options) {
    // libtiff seeks back as it writes, which a pipe or device cannot do.
    if (format == ImageFormat::Tiff && !WrittenAsStream(path))
        return WriteFileWith(
            path,
            [&](int descriptor, std::string& failure) {
                TiffWriter writer;
                if (!writer.OpenFile(descriptor, pageCount, failure, options))
                    return false;
                for (size_t i = 0;; ++i) {
                    Page page;
                    bool done = false;
                    if (!supply(page, done)) {
                        failure.clear();
                        return false;
                    }
                    if (done)
                        return writer.Close(failure);
                    if (!writer.Write(page, threads, progress(i), failure))
                        return false;
                }
            },
            why);
    std::vector<Page> pages;
    for (bool done = false; !done;) {
        Page page;
        if (!supply(page, done)) {
            why.clear();
            return false;
        }
        if (!done)
            pages.push_back(std::move(page));
    }
    Bytes encoded;
    if (!EncodeImage(format, pages, encoded, why, options) || !WriteWholeFile(path, encoded, why))
        return false;
    progress(pages.empty() ? 0 : pages.size() - 1)(1.0);
    return true;
}
