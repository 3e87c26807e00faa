#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_io.h"
#include "io/memory_limit.h"
#include "io/output_file.h"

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
    // The file counts against the memory limit too; a pipe or device that gives no image
    // (/dev/zero) is refused at its first bytes.
    ReadLimits limits;
    limits.bytes = MemoryLimit();
    limits.name = MemoryLimitText();
    limits.screen = [](const Bytes& start, std::string& failure) {
        ImageFormat format;
        if (start.size() < kScreenedBytes || DetectFormat(start, format))
            return true;
        // The decoder words the refusal of bytes that are no image.
        std::vector<Page> none;
        DecodeImage(start, none, failure);
        return false;
    };
    Bytes data;
    return ReadWholeFile(path, data, why, limits) && DecodeImage(data, pages_, why, options);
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

// TIFF straight into the file: libtiff seeks back as it writes.
bool WriteTiffPages(OutputFile& output, size_t pageCount, unsigned threads,
                    const PageSupply& supply, const std::function<Progress(size_t page)>& progress,
                    std::string& why, const CodecOptions& options) {
    TiffWriter writer;
    return output.Open(why) &&
           writer.OpenFile(output.Descriptor(), pageCount, why, options, &output.WrittenSoFar()) &&
           WritePages(
               supply,
               [&](Page& page, size_t i, std::string& failed) {
                   return writer.Write(page, threads, progress(i), failed);
               },
               why) &&
           writer.Close(why);
}

// PNM a page at a time, in pieces of a few hundred KiB.
bool WritePnmPages(OutputFile& output, ImageFormat format, const PageSupply& supply,
                   const std::function<Progress(size_t page)>& progress, std::string& why) {
    auto toFile = [&output](const Bytes& bytes, std::string& failed) {
        return output.Write(bytes.data(), bytes.size(), failed);
    };
    return output.Open(why) && WritePages(
                                   supply,
                                   [&](Page& page, size_t i, std::string& failed) {
                                       if (!EncodePnmPage(format, page, toFile, failed))
                                           return false;
                                       progress(i)(1.0);
                                       return true;
                                   },
                                   why);
}

// Every page encoded in memory, then written at once: nothing reaches a stream unless the
// whole file can.
bool WriteFromMemory(OutputFile& output, ImageFormat format, const PageSupply& supply,
                     const std::function<Progress(size_t page)>& progress, std::string& why,
                     const CodecOptions& options) {
    std::vector<Page> pages;
    auto keep = [&pages](Page& page, size_t, std::string&) {
        pages.push_back(std::move(page));
        return true;
    };
    Bytes encoded;
    if (!WritePages(supply, keep, why) || !EncodeImage(format, pages, encoded, why, options) ||
        !output.Open(why) || !output.Write(encoded.data(), encoded.size(), why))
        return false;
    progress(pages.empty() ? 0 : pages.size() - 1)(1.0);
    return true;
}

} // namespace

bool WriteImageFile(const std::string& path, ImageFormat format, size_t pageCount, unsigned threads,
                    const PageSupply& supply, const std::function<Progress(size_t page)>& progress,
                    std::string& why, const CodecOptions& options) {
    OutputFile output;
    if (!output.Choose(path, why))
        return false;
    // Page by page into a new file only: a stream that failed on a later page would keep
    // the pages before it. Formats that hold one page go through memory.
    const bool pnm = FormatIsPnm(format);
    bool written;
    if (output.Streams() || (format != ImageFormat::Tiff && !pnm))
        written = WriteFromMemory(output, format, supply, progress, why, options);
    else if (format == ImageFormat::Tiff)
        written = WriteTiffPages(output, pageCount, threads, supply, progress, why, options);
    else
        written = WritePnmPages(output, format, supply, progress, why);
    return written && output.Commit(why);
}
