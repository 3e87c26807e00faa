// Whole TIFF files in memory, through the page-at-a-time reader and writer.
#include "codecs.h"
#include "tiff_pages.h"

bool DecodeTiff(const Bytes& data, std::vector<Page>& pages, std::string& why,
                const CodecOptions& options) {
    TiffReader reader;
    if (!reader.OpenBytes(data, why, options))
        return false;
    // Next returns false both at the end and on failure, and only `why` tells them apart, so it
    // must come in empty.
    for (Page page; reader.Next(
             page, [](double) {}, why);)
        pages.push_back(std::move(page));
    return why.empty();
}

bool EncodeTiff(const std::vector<Page>& pages, Bytes& out, std::string& why,
                const CodecOptions& options) {
    TiffWriter writer;
    if (!writer.OpenBytes(out, pages.size(), why, options))
        return false;
    for (const Page& page : pages)
        if (!writer.Write(
                page, 1, [](double) {}, why))
            return false;
    // Closing can still fail, so its result decides the whole call's.
    return writer.Close(why);
}
