// Image files read and written without a copy of the whole file in memory where the
// format allows: a TIFF file is decoded where it lies and encoded straight into the output
// file; other formats, and pipes, go through memory.
#ifndef IMAGENH_TOOL_IMAGE_FILES_H
#define IMAGENH_TOOL_IMAGE_FILES_H

#include <string>
#include <vector>

#include "codecs.h"

// "-" names standard input or output. Each fills `why` with the cause when it fails;
// a failed write leaves no file behind.
bool ReadImageFile(const std::string& path, std::vector<Page>& pages, const Progress& progress,
                   std::string& why, const CodecOptions& options = CodecOptions());
// TIFF strips are compressed on `threads` threads.
bool WriteImageFile(const std::string& path, ImageFormat format, const std::vector<Page>& pages,
                    unsigned threads, const Progress& progress, std::string& why,
                    const CodecOptions& options = CodecOptions());

#endif
