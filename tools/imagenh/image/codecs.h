// Image files in and out: PNG, TIFF, JPEG and the PNM family, as pages at their own depth.
#ifndef IMAGENH_TOOL_CODECS_H
#define IMAGENH_TOOL_CODECS_H

#include <functional>
#include <string>
#include <vector>

#include "page.h"

// Hears the fraction of a piece of work done, from 0 to 1; may be called from any thread.
using Progress = std::function<void(double)>;

// TIFF compressions; Default is Group 4 for 1-bit pages and Deflate for the others.
enum class TiffCompression { Default, None, Lzw, Deflate, PackBits, Zstd, Jpeg, Group4 };

// How pages are read and written beyond what the file or the page says.
struct CodecOptions {
    bool flatten = false; // alpha composited over white; refused otherwise
    TiffCompression compression = TiffCompression::Default;
    int jpegQuality = 75; // TIFF's JPEG compression and JPEG files
    // The chroma resolution of JPEG files: Cb and Cr halved both ways (4:2:0), across only
    // (4:2:2), or kept whole (4:4:4).
    enum class Subsampling { Half, HalfAcross, Full } subsampling = Subsampling::Half;
    int level = -1; // Deflate (PNG, TIFF) and zstd level; -1 for each writer's default
};

// Pbm, Pgm and Ppm are Pnm restricted to one kind of page; Pnm picks the kind per page.
enum class ImageFormat { Png, Tiff, Jpeg, Pnm, Pbm, Pgm, Ppm };

// From the first bytes of a file; false when they are none of ours.
bool DetectFormat(const Bytes& data, ImageFormat& format);
// From a --format name or a file extension ("png", "tif", "tiff", "jpg", "jpeg", "pnm", ...).
bool FormatFromName(std::string name, ImageFormat& format);
bool FormatFromPath(const std::string& path, ImageFormat& format);
// The usual extension of a format, with its dot.
std::string FormatExtension(ImageFormat format);
// Whether the format holds more than one page.
bool FormatHoldsPages(ImageFormat format);
// Whether the format is one of the PNM family, written a page at a time.
bool FormatIsPnm(ImageFormat format);

// Each fills `why` with the cause in the reader's terms when it returns false.
bool DecodeImage(const Bytes& data, std::vector<Page>& pages, std::string& why,
                 const CodecOptions& options = CodecOptions());
bool EncodeImage(ImageFormat format, const std::vector<Page>& pages, Bytes& out, std::string& why,
                 const CodecOptions& options = CodecOptions());
// Whether a TIFF compression can hold a page ("jpeg" only 8-bit samples, "g4" only 1-bit
// pages); false with `why` when not.
bool CompressionFits(const CodecOptions& options, const Page& page, std::string& why);
// Whether a page can be written in the format as the options say: a TIFF compression that
// holds it (CompressionFits), JPEG only 8-bit grey and 24-bit RGB; false with `why` when not.
bool PageFitsFormat(ImageFormat format, const CodecOptions& options, const Page& page,
                    std::string& why);
// Whether the TIFF library was built with a compression.
bool CompressionAvailable(TiffCompression compression);

bool DecodePng(const Bytes& data, std::vector<Page>& pages, std::string& why,
               const CodecOptions& options = CodecOptions());
bool EncodePng(const Page& page, Bytes& out, std::string& why,
               const CodecOptions& options = CodecOptions());
bool DecodeTiff(const Bytes& data, std::vector<Page>& pages, std::string& why,
                const CodecOptions& options = CodecOptions());
bool EncodeTiff(const std::vector<Page>& pages, Bytes& out, std::string& why,
                const CodecOptions& options = CodecOptions());
bool DecodeJpeg(const Bytes& data, std::vector<Page>& pages, std::string& why);
bool EncodeJpeg(const Page& page, Bytes& out, std::string& why,
                const CodecOptions& options = CodecOptions());
bool DecodePnm(const Bytes& data, std::vector<Page>& pages, std::string& why);
bool EncodePnm(ImageFormat format, const std::vector<Page>& pages, Bytes& out, std::string& why);
// Takes the bytes of a file piece by piece; false with `why` stops the writer.
using ByteSink = std::function<bool(const Bytes& bytes, std::string& why)>;
// One page of PNM, handed to `write` in pieces of a few hundred KiB.
bool EncodePnmPage(ImageFormat format, const Page& page, const ByteSink& write, std::string& why);

#endif
