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

bool ReadImageFile(const std::string& path, std::vector<Page>& pages, const Progress& progress,
                   std::string& why, const CodecOptions& options) {
    uint64_t size = 0;
    int descriptor = OpenTiffFile(path, size);
    if (descriptor >= 0) {
        pages.clear();
        bool ok = DecodeTiffFile(descriptor, size, pages, progress, why, options);
        ::close(descriptor);
        return ok;
    }
    // Anything else, and every failure to open, takes the general way with its messages.
    Bytes data;
    if (!ReadWholeFile(path, data, why) || !DecodeImage(data, pages, why, options))
        return false;
    progress(1.0);
    return true;
}

bool WriteImageFile(const std::string& path, ImageFormat format, const std::vector<Page>& pages,
                    unsigned threads, const Progress& progress, std::string& why,
                    const CodecOptions& options) {
    // libtiff seeks back as it writes, which a pipe or device cannot do.
    if (format == ImageFormat::Tiff && !WrittenAsStream(path))
        return WriteFileWith(
            path,
            [&](int descriptor, std::string& failure) {
                return EncodeTiffFile(pages, descriptor, threads, progress, failure, options);
            },
            why);
    Bytes encoded;
    if (!EncodeImage(format, pages, encoded, why, options) || !WriteWholeFile(path, encoded, why))
        return false;
    progress(1.0);
    return true;
}
