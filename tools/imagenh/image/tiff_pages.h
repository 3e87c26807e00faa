// TIFF a page at a time, so that only the page in hand is held in memory: read where it
// lies in an open file, written straight into one with each page's strips compressed on
// several threads.
#ifndef IMAGENH_TOOL_TIFF_PAGES_H
#define IMAGENH_TOOL_TIFF_PAGES_H

#include <memory>
#include <string>

#include "codecs.h"
#include "io/writeback.h"

class TiffReader {
  public:
    TiffReader();
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;
    ~TiffReader();

    // A file of `size` bytes, read where it lies, or bytes that outlive the reader.
    bool OpenFile(int descriptor, uint64_t size, std::string& why,
                  const CodecOptions& options = CodecOptions());
    bool OpenBytes(const Bytes& data, std::string& why,
                   const CodecOptions& options = CodecOptions());
    // The pages the file's chain of directories holds, for progress and page numbers.
    size_t PageCount() const;
    // The next page; false at the end with `why` empty, or with the cause for a page that
    // cannot be read, after which no more pages come.
    bool Next(Page& page, const Progress& progress, std::string& why);

  private:
    struct State;
    bool Open(std::string& why);
    std::unique_ptr<State> state_;
};

class TiffWriter {
  public:
    TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;
    ~TiffWriter();

    // Into an open file from its current position on (anything but a regular file gets
    // the TIFF made in memory and written at Close), telling `writeback` (when given) how
    // far it has written; or into `out`; of `pageCount` pages.
    bool OpenFile(int descriptor, size_t pageCount, std::string& why,
                  const CodecOptions& options = CodecOptions(), Writeback* writeback = nullptr);
    bool OpenBytes(Bytes& out, size_t pageCount, std::string& why,
                   const CodecOptions& options = CodecOptions());
    // The next page, its strips compressed on `threads` threads.
    bool Write(const Page& page, unsigned threads, const Progress& progress, std::string& why);
    // Ends the file after the last page.
    bool Close(std::string& why);

  private:
    struct State;
    bool Open(size_t pageCount, std::string& why);
    std::unique_ptr<State> state_;
};

#endif
