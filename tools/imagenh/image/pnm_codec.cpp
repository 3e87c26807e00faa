// The PNM family (PBM, PGM, PPM), plain and raw, several images one after another read as
// pages. A maximum value other than 1, 255 or 65535 is rescaled to the full 8 or 16 bits.
#include <cctype>
#include <cstring>

#include "codecs.h"

namespace {

// A forward-only cursor over bytes it borrows, so the data must outlive the reader. `position_` is
// shared by the methods and never passes the end of the data: each one tests the end before
// stepping, except the raw loops in ReadSamples, which lean on ReadPage's length check.
class PnmReader {
  public:
    explicit PnmReader(const Bytes& data) : data_(data) {}

    // Moves the cursor as well as testing it. ReadPage expects its 'P' exactly at the cursor, so
    // this call between pages is what lets blank space or comments stand there.
    bool AtEnd() {
        SkipSpaceAndComments();
        return position_ >= data_.size();
    }

    bool ReadPage(Page& page, std::string& why);

  private:
    void SkipSpaceAndComments() {
        while (position_ < data_.size()) {
            if (data_[position_] == '#') {
                // The newline that ends a comment is left in place; the next turn of the outer
                // loop takes it as space.
                while (position_ < data_.size() && data_[position_] != '\n')
                    ++position_;
            } else if (std::isspace(data_[position_])) {
                ++position_;
            } else {
                return;
            }
        }
    }

    // Needs at least one digit and stops at the first other byte without consuming it, which
    // ReadPage relies on to find the single space after a raw header. The limit is tested after
    // each digit, so a long run of digits fails before it can overflow: with 65535, "65536" fails
    // as 6553 * 10 + 6.
    bool ReadNumber(uint64_t limit, uint64_t& value) {
        SkipSpaceAndComments();
        size_t start = position_;
        value = 0;
        while (position_ < data_.size() && std::isdigit(data_[position_])) {
            value = value * 10 + (data_[position_++] - '0');
            if (value > limit)
                return false;
        }
        return position_ > start;
    }

    // Plain PBM packs its digits without separators; each is one pixel.
    bool ReadBitDigit(uint32_t& value) {
        SkipSpaceAndComments();
        if (position_ >= data_.size() || (data_[position_] != '0' && data_[position_] != '1'))
            return false;
        value = data_[position_++] - '0';
        return true;
    }

    bool ReadSamples(Page& page, char kind, uint32_t maxValue, std::string& why);

    const Bytes& data_;
    size_t position_ = 0;
};

// Rounds to the nearest step: 7 of 15 becomes (7 * 255 + 7) / 15 = 119. `maxValue` must not be 0,
// and a value above it would give more than `full`; the callers see to both.
uint32_t FullScale(uint32_t value, uint32_t maxValue, uint32_t full) {
    return maxValue == full ? value : uint32_t((uint64_t(value) * full + maxValue / 2) / maxValue);
}

bool PnmReader::ReadPage(Page& page, std::string& why) {
    if (data_.size() - position_ < 2 || data_[position_] != 'P' || data_[position_ + 1] < '1' ||
        data_[position_ + 1] > '6') {
        why = "not a PNM image (or garbage after the last image)";
        return false;
    }
    // '1' to '3' are the plain kinds and '4' to '6' the raw ones, so comparing with '4' tells them
    // apart. Bitmaps have no maximum value in their header and keep the 1 set here.
    char kind = char(data_[position_ + 1]);
    position_ += 2;
    bool bitmap = kind == '1' || kind == '4';
    uint64_t width = 0, height = 0, maxValue = 1;
    if (!ReadNumber(0xffffffff, width) || !ReadNumber(0xffffffff, height) ||
        (!bitmap && !ReadNumber(65535, maxValue))) {
        why = "corrupt PNM header";
        return false;
    }
    if (maxValue == 0) {
        why = "corrupt PNM header: maximum value 0";
        return false;
    }
    bool raw = kind >= '4';
    // Exactly one space byte parts a raw header from its samples. Skipping more, or comments,
    // would eat samples that happen to equal a space or '#'.
    if (raw && (position_ >= data_.size() || !std::isspace(data_[position_]))) {
        why = "corrupt PNM header";
        return false;
    }
    if (raw)
        ++position_;
    uint32_t samples = (kind == '3' || kind == '6') ? 3 : 1;
    // A maximum of 100 is kept in 8 bits, one of 1000 in 16. Raw files choose one or two bytes a
    // sample by the same rule, so this also fixes how many bytes are read.
    uint32_t sampleBits = bitmap ? 1 : maxValue > 255 ? 16 : 8;
    page.bitsPerPixel = samples * sampleBits;
    // The sides can each be as large as 4294967295 here, so the size is judged before they are
    // multiplied below or narrowed to 32 bits.
    if (!PageSizeAcceptable(width, height, page.bitsPerPixel, why))
        return false;
    // Before allocating: the data must be long enough for what the header claims. A plain
    // sample takes at least one character.
    uint64_t needed = raw ? (width * page.bitsPerPixel + 7) / 8 * height : width * height * samples;
    // A raw bitmap 10 wide and 3 high needs (10 + 7) / 8 * 3 = 6 bytes. For raw data this is exact
    // and lets ReadSamples index without further checks; for plain data it is only a lower bound,
    // and samples may still run out later.
    if (data_.size() - position_ < needed) {
        why = "truncated PNM: the header claims " + std::to_string(width) + "x" +
              std::to_string(height) + " pixels but the data is shorter";
        return false;
    }
    page.width = uint32_t(width);
    page.height = uint32_t(height);
    return AllocatePixels(page, why) && ReadSamples(page, kind, uint32_t(maxValue), why);
}

bool PnmReader::ReadSamples(Page& page, char kind, uint32_t maxValue, std::string& why) {
    bool raw = kind >= '4';
    bool bitmap = kind == '1' || kind == '4';
    // 16 and 48 bits are multiples of 16, while 8 and 24 are not. Bitmaps never use this value.
    uint32_t full = page.bitsPerPixel % 16 == 0 ? 65535 : 255;
    uint32_t count = page.width * (page.IsRgb() ? 3 : 1);
    for (uint32_t y = 0; y < page.height; ++y) {
        uint8_t* line = page.Line(y);
        if (bitmap && raw) {
            // PBM's 1 is black; ours is white.
            for (uint32_t i = 0; i < (page.width + 7) / 8; ++i)
                line[i] = uint8_t(~data_[position_++]);
            // Inverting turned the unused bits too, so they are cleared: at width 10, 0xff00 >> 2
            // ends in 0xc0, which keeps the two leftmost bits of the second byte.
            if (page.width % 8)
                line[(page.width - 1) / 8] &= uint8_t(0xff00 >> (page.width % 8));
            continue;
        }
        // Counts samples, not pixels, so an RGB line takes three turns for each pixel.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value;
            if (raw) {
                if (full == 65535) {
                    value = (uint32_t(data_[position_]) << 8) | data_[position_ + 1];
                    position_ += 2;
                } else {
                    value = data_[position_++];
                }
            } else {
                uint64_t number = 0;
                // The limit is 65535 rather than `maxValue`, so that a sample merely above the
                // stated maximum gets the more exact message below.
                if (bitmap ? !ReadBitDigit(value) : !ReadNumber(65535, number)) {
                    why = "corrupt or truncated PNM data at line " + std::to_string(y + 1);
                    return false;
                }
                if (!bitmap)
                    value = uint32_t(number);
            }
            if (bitmap) {
                // Only white pixels are written, each by setting a bit, so the line must start out
                // as zeros. Pixel 9 sets 0x40 in the second byte.
                if (value == 0)
                    line[i / 8] |= uint8_t(0x80 >> (i % 8));
            } else if (!raw && value > maxValue) {
                why = "corrupt PNM data: a sample exceeds the maximum value";
                return false;
            } else {
                // Plain samples above the maximum were refused just above, so the clamp matters
                // for raw ones: 120 with a maximum of 100 is read as 100 and becomes 255.
                value = FullScale(std::min(value, maxValue), maxValue, full);
                if (full == 65535) {
                    // Pages hold 16-bit samples in the machine's byte order, whereas raw files put
                    // the high byte first.
                    uint16_t sample = uint16_t(value);
                    std::memcpy(line + 2 * i, &sample, 2);
                } else {
                    line[i] = uint8_t(value);
                }
            }
        }
    }
    return true;
}

char KindOf(const Page& page) {
    return page.bitsPerPixel == 1 ? '4' : page.IsRgb() ? '6' : '5';
}

bool KindAllowed(ImageFormat format, const Page& page, std::string& why) {
    char kind = KindOf(page);
    // Pnm also lands on "PPM" here, but it accepts every page, so the name is not shown for it.
    const char* wanted = format == ImageFormat::Pbm   ? "PBM"
                         : format == ImageFormat::Pgm ? "PGM"
                                                      : "PPM";
    bool fits = format == ImageFormat::Pnm || (format == ImageFormat::Pbm && kind == '4') ||
                (format == ImageFormat::Pgm && kind == '5') ||
                (format == ImageFormat::Ppm && kind == '6');
    if (!fits)
        why = ADepth(page.bitsPerPixel) + " image cannot be written as " + wanted +
              " (use the extension .pnm, or " +
              FormatExtension(kind == '4'   ? ImageFormat::Pbm
                              : kind == '5' ? ImageFormat::Pgm
                                            : ImageFormat::Ppm) +
              ")";
    return fits;
}

} // namespace

// Pages read before a failure stay in `pages`. The loop body runs before the first AtEnd, so empty
// input fails in ReadPage instead of giving no pages, and trailing bytes other than space and
// comments are taken as a further, bad page.
bool DecodePnm(const Bytes& data, std::vector<Page>& pages, std::string& why) {
    PnmReader reader(data);
    do {
        Page page;
        if (!reader.ReadPage(page, why)) {
            if (!pages.empty())
                why = "page " + std::to_string(pages.size() + 1) + ": " + why;
            return false;
        }
        pages.push_back(std::move(page));
    } while (!reader.AtEnd());
    return true;
}

// Writes the raw kinds only. The header waits in `out` and leaves with the first piece; a page
// that does not suit the format is refused before anything reaches `write`.
bool EncodePnmPage(ImageFormat format, const Page& page, const ByteSink& write, std::string& why) {
    // Pieces of about this many bytes go to `write`, so no page is held twice.
    const size_t kPieceBytes = size_t(1) << 18;
    if (!KindAllowed(format, page, why))
        return false;
    char kind = KindOf(page);
    std::string header = std::string("P") + kind + "\n" + std::to_string(page.width) + " " +
                         std::to_string(page.height) + "\n";
    if (kind != '4')
        header += page.bitsPerPixel % 16 == 0 ? "65535\n" : "255\n";
    Bytes out(header.begin(), header.end());
    size_t lineBytes = (size_t(page.width) * page.bitsPerPixel + 7) / 8;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* line = page.Line(y);
        if (kind == '4') {
            for (size_t i = 0; i < lineBytes; ++i)
                out.push_back(uint8_t(~line[i]));
            // Clears the padding that the inversion set to ones; `out.back()` is still this line's
            // last byte.
            if (page.width % 8)
                out.back() &= uint8_t(0xff00 >> (page.width % 8));
        } else if (page.bitsPerPixel % 16 == 0) {
            for (size_t i = 0; i < lineBytes; i += 2) {
                uint16_t sample;
                std::memcpy(&sample, line + i, 2);
                out.push_back(uint8_t(sample >> 8));
                out.push_back(uint8_t(sample));
            }
        } else {
            out.insert(out.end(), line, line + lineBytes);
        }
        // Tested once a line, so pieces hold whole lines and may exceed the target by nearly a
        // line. The last line flushes whatever is left.
        if (out.size() >= kPieceBytes || y + 1 == page.height) {
            if (!write(out, why))
                return false;
            out.clear();
        }
    }
    return true;
}

// Pages follow one another without a separator, as DecodePnm accepts them. `out` is appended to,
// not cleared, and keeps the earlier pages when a later one fails.
bool EncodePnm(ImageFormat format, const std::vector<Page>& pages, Bytes& out, std::string& why) {
    for (const Page& page : pages) {
        auto append = [&out](const Bytes& piece, std::string&) {
            out.insert(out.end(), piece.begin(), piece.end());
            return true;
        };
        if (!EncodePnmPage(format, page, append, why))
            return false;
    }
    return true;
}
