// Image files read and written a page at a time where the format allows, so that only
// the page in hand is held in memory: a TIFF file is read where it lies, and TIFF and PNM
// are written straight into the output file. Other formats, and anything written to a
// pipe or device, go through memory.
#ifndef IMAGENH_TOOL_IMAGE_FILES_H
#define IMAGENH_TOOL_IMAGE_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "codecs.h"
#include "tiff_pages.h"

// The pages of an image file in turn; "-" names standard input.
class PageReader {
  public:
    PageReader() = default;
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;
    ~PageReader();

    // Opens the file; formats read whole are read and decoded here.
    bool Open(const std::string& path, std::string& why,
              const CodecOptions& options = CodecOptions());
    size_t PageCount() const;
    // The next page; false at the end with `why` empty, or with the cause.
    bool Next(Page& page, const Progress& progress, std::string& why);

  private:
    int descriptor_ = -1;
    TiffReader tiff_;
    std::vector<Page> pages_; // of a file read whole
    size_t next_ = 0;
};

// Gives the next page to write: true with `page` filled, true with `done` set after the
// last page, or false to stop, when nothing is written.
using PageSupply = std::function<bool(Page& page, bool& done)>;

// Writes the `pageCount` pages that `supply` gives into an image file ("-" for standard
// output); TIFF strips are compressed on `threads` threads. When writing fails, false with
// `why`; when the supply stops, false with `why` empty. Either way no file is left behind.
bool WriteImageFile(const std::string& path, ImageFormat format, size_t pageCount, unsigned threads,
                    const PageSupply& supply, const std::function<Progress(size_t page)>& progress,
                    std::string& why, const CodecOptions& options = CodecOptions());

#endif
