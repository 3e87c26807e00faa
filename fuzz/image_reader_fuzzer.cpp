// One image reader on arbitrary bytes. Whatever it accepts must be a well-formed page
// that the writer of the same format writes and the reader reads back unchanged (a lossy
// format's: at the same size and depth).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/codecs.h"

namespace {

bool WellFormed(const Page& page) {
    switch (page.bitsPerPixel) {
    case 1:
    case 8:
    case 16:
    case 24:
    case 48:
        break;
    default:
        return false;
    }
    return page.width > 0 && page.height > 0 &&
           page.pixels.size() == size_t(page.Stride()) * page.height;
}

// Pixels without the padding after each line's last pixel, whose bits mean nothing.
bool SamePixels(const Page& a, const Page& b) {
    if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel)
        return false;
    const uint64_t bits = uint64_t(a.width) * a.bitsPerPixel;
    for (uint32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.Line(y), b.Line(y), bits / 8) != 0)
            return false;
        const uint8_t tailMask = static_cast<uint8_t>(0xFF00 >> (bits % 8));
        if (bits % 8 && ((a.Line(y)[bits / 8] ^ b.Line(y)[bits / 8]) & tailMask))
            return false;
    }
    return true;
}

// Readers of formats with alpha composite it rather than refuse it, so that those paths
// are searched too; PNM has no alpha and its reader takes no options.
template <typename Reader>
auto Read(Reader read, const Bytes& input, std::vector<Page>& pages, std::string& why, int)
    -> decltype(read(input, pages, why, CodecOptions())) {
    CodecOptions options;
    options.flatten = true;
    return read(input, pages, why, options);
}

template <typename Reader>
bool Read(Reader read, const Bytes& input, std::vector<Page>& pages, std::string& why, long) {
    return read(input, pages, why);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes input(data, data + size);
    std::vector<Page> pages;
    std::string why;
    if (!Read(IMAGENH_FUZZ_DECODE, input, pages, why, 0)) {
        if (why.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    if (pages.empty())
        std::abort();
    for (const Page& page : pages) {
        if (!WellFormed(page))
            std::abort();
    }
    Bytes written;
    if (!EncodeImage(ImageFormat::IMAGENH_FUZZ_FORMAT, pages, written, why))
        return 0; // e.g. several pages for a one-page format
    std::vector<Page> reread;
    if (!DecodeImage(written, reread, why) || reread.size() != pages.size())
        std::abort();
    for (size_t k = 0; k < pages.size(); ++k) {
        const bool sameShape = reread[k].width == pages[k].width &&
                               reread[k].height == pages[k].height &&
                               reread[k].bitsPerPixel == pages[k].bitsPerPixel;
        if (!sameShape || (!IMAGENH_FUZZ_LOSSY && !SamePixels(pages[k], reread[k])))
            std::abort();
    }
    return 0;
}
