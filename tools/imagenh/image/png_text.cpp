/*
 * Turns raw text chunks into metadata entries while bounding how much memory they may take. Each
 * call to Read parses one chunk's header fields, then copies or inflates its text within the room
 * left by earlier calls. A chunk that is damaged or too long is counted and dropped without
 * failing the image, so Warnings is complete only after the last Read. The reader's running totals
 * span one file.
 */
#include "png_text.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace {

const char kXmpKeyword[] = "XML:com.adobe.xmp";

// A keyword is 1 to 79 printable Latin-1 characters; the writer refuses any other.
bool ValidKeyword(const std::string& keyword) {
    if (keyword.empty() || keyword.size() > 79)
        return false;
    // Unsigned, so that Latin-1 letters such as 233 do not turn negative and fail the first test.
    for (unsigned char c : keyword)
        if (c < 32 || (c > 126 && c < 161))
            return false;
    return true;
}

// The zero-ended field at `at`, which moves past its zero; false when there is no zero.
bool Field(const uint8_t* data, size_t size, size_t& at, std::string& field) {
    // For "Title", a zero and "Hi", starting at 0, the field is "Title" and `at` becomes 6, the
    // start of "Hi". A start at or past the end fails without a search.
    const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (!end)
        return false;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (data + at));
    field.assign(reinterpret_cast<const char*>(data + at), length);
    at += length + 1;
    return true;
}

enum class Inflated { Done, Damaged, TooLong };

// zlib data inflated into `text`, stopping as soon as it would pass `most` bytes.
Inflated Inflate(const uint8_t* data, size_t size, size_t most, std::string& text) {
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return Inflated::Damaged;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    Inflated result = Inflated::Damaged;
    uint8_t piece[16384];
    for (;;) {
        // The same buffer is refilled each round, so memory grows only by what is appended to
        // `text`.
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t made = sizeof piece - stream.avail_out;
        // Any other status, such as a bad checksum or a missing dictionary, leaves the result as
        // Damaged.
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // Tested before appending, so `text` never exceeds `most`; at most one piece is inflated
        // in vain.
        if (text.size() + made > most) {
            result = Inflated::TooLong;
            break;
        }
        text.append(reinterpret_cast<const char*>(piece), made);
        if (status == Z_STREAM_END) {
            result = Inflated::Done;
            break;
        }
        if (made == 0 && stream.avail_in == 0)
            break; // the data ends before the stream does
    }
    inflateEnd(&stream);
    return result;
}

} // namespace

void PngTextReader::Read(const char* name, const uint8_t* data, size_t size, Metadata& metadata) {
    const bool plain = std::strcmp(name, "tEXt") == 0;
    const bool compressed = std::strcmp(name, "zTXt") == 0;
    const bool international = std::strcmp(name, "iTXt") == 0;
    if (!plain && !compressed && !international)
        return;
    TextEntry entry;
    entry.kind = plain        ? TextEntry::Kind::Plain
                 : compressed ? TextEntry::Kind::Compressed
                              : TextEntry::Kind::International;
    size_t at = 0;
    bool deflated = compressed;
    // Field leaves `at` on the byte after the keyword's zero, where the parts special to each kind
    // begin.
    bool ok = Field(data, size, at, entry.keyword) && ValidKeyword(entry.keyword);
    if (ok && compressed)
        ok = at < size && data[at++] == 0; // the compression method: zlib's
    if (ok && international) {
        // Two bytes follow the keyword: the compression flag, 0 or 1, and the method, which must
        // be 0. Only a flag of 1 sends the text through Inflate.
        ok = at + 2 <= size && data[at] <= 1 && data[at + 1] == 0;
        deflated = ok && data[at] == 1;
        at += 2;
        ok = ok && Field(data, size, at, entry.language) &&
             Field(data, size, at, entry.translatedKeyword);
        entry.compressed = deflated;
    }
    // Cannot wrap below zero: a kept text is no longer than `most`, which is never above the room
    // left.
    const size_t room = kMostTextBytes - used_;
    // True when the file's remaining room, not the chunk limit, is what binds. Only then does a
    // text that is too long set full_; one over the chunk limit alone is skipped and later chunks
    // are still tried.
    const bool lastRoom = room < kMostTextChunkBytes;
    const size_t most = lastRoom ? room : kMostTextChunkBytes;
    // Once a chunk finds the file's text full, the others are not inflated at all.
    auto tooLong = [this, lastRoom] {
        ++overLimit_;
        full_ = full_ || lastRoom;
    };
    // Comes before the damage check, so once the room is used up even a malformed chunk counts as
    // over the limit.
    if (full_) {
        ++overLimit_;
        return;
    }
    if (ok && deflated) {
        try {
            Inflated result = Inflate(data + at, size - at, most, entry.text);
            ok = result == Inflated::Done;
            if (result == Inflated::TooLong)
                return tooLong();
        } catch (const std::bad_alloc&) {
            // Running out of memory is treated like a text over the limit, so the image itself
            // still loads.
            return tooLong();
        }
    } else if (ok) {
        if (size - at > most)
            return tooLong();
        entry.text.assign(reinterpret_cast<const char*>(data + at), size - at);
    }
    // Covers bad header fields and failed inflation alike; the partly filled entry is discarded.
    if (!ok) {
        ++damaged_;
        return;
    }
    // Only kept texts use up room. An XMP packet counts too, though it goes to its own field,
    // where a later packet replaces an earlier one.
    used_ += entry.text.size();
    if (international && entry.keyword == kXmpKeyword)
        metadata.xmp.assign(entry.text.begin(), entry.text.end());
    else
        metadata.text.push_back(std::move(entry));
}

// Gives at most one line for each kind of loss, with a count, however many chunks were dropped.
std::vector<std::string> PngTextReader::Warnings() const {
    std::vector<std::string> warnings;
    if (overLimit_)
        warnings.push_back("left out " + std::to_string(overLimit_) +
                           " text chunk(s) beyond the limits of " +
                           std::to_string(kMostTextChunkBytes >> 20) + " MiB a chunk and " +
                           std::to_string(kMostTextBytes >> 20) + " MiB in all");
    if (damaged_)
        warnings.push_back("left out " + std::to_string(damaged_) + " damaged text chunk(s)");
    return warnings;
}
