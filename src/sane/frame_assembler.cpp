/*
 * Writes a page's bytes into the record's lines as they arrive, in pieces of any length.
 * BeginFrame works out the line layout, Add cuts the data into lines with line_ and offset_
 * marking the next byte, and EndFrame settles the height. A three-pass page runs through this
 * cycle once per colour on the same image. Each page needs a FrameAssembler of its own, since
 * started_ and channelsSeen_ are not reset.
 */
#include "frame_assembler.h"

#include <algorithm>
#include <cstring>

#include "frame_layout.h"

namespace {

// Lines a page of unknown height starts with; it doubles from there.
const uint32_t kFirstLines = 64;

int ChannelOf(SANE_Frame format) {
    switch (format) {
    case SANE_FRAME_RED:
        return 0;
    case SANE_FRAME_GREEN:
        return 1;
    case SANE_FRAME_BLUE:
        return 2;
    default:
        return -1;
    }
}

} // namespace

uint32_t RecordBitsPerPixel(SANE_Frame format, SANE_Int depth) {
    if (format == SANE_FRAME_GRAY)
        return depth == 1 || depth == 8 || depth == 16 ? uint32_t(depth) : 0;
    // A single-colour frame already counts as the full RGB page it will become, 24 or 48 bits.
    if (format == SANE_FRAME_RGB || ChannelOf(format) >= 0)
        return depth == 8 || depth == 16 ? uint32_t(depth) * 3 : 0;
    return 0;
}

SANE_Status FrameAssembler::BeginFrame(const SANE_Parameters& parameters) {
    const uint32_t bitsPerPixel = RecordBitsPerPixel(parameters.format, parameters.depth);
    const int channel = ChannelOf(parameters.format);
    if (bitsPerPixel == 0 || parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0)
        return SANE_STATUS_UNSUPPORTED;
    const uint32_t width = uint32_t(parameters.pixels_per_line);
    // A single-colour frame carries one sample per pixel: 100 pixels of 8-bit red are 100 bytes,
    // though the record's line has 300.
    const uint32_t frameBits = channel >= 0 ? uint32_t(parameters.depth) : bitsPerPixel;
    if (!started_) {
        const uint32_t lines = parameters.lines > 0 ? uint32_t(parameters.lines) : kFirstLines;
        if (!image_.Allocate(width, lines, bitsPerPixel))
            return SANE_STATUS_NO_MEM;
        started_ = true;
    } else if (channel < 0 || (channelsSeen_ & (1u << channel)) || width != image_.Width ||
               bitsPerPixel != image_.BitsPerPixel) {
        return SANE_STATUS_INVAL;
    }
    if (channel >= 0)
        channelsSeen_ |= 1u << channel;
    channel_ = channel;
    sampleBytes_ = uint32_t(parameters.depth) / 8;
    frameLineBytes_ = uint32_t(parameters.bytes_per_line);
    // The device may pad its lines; what lies past the packed length is counted but not stored.
    usedLineBytes_ = std::min(frameLineBytes_, PackedLineBytes(width, frameBits));
    // Later colours fill the lines the first one gave.
    expectedLines_ = pageLines_             ? pageLines_
                     : parameters.lines > 0 ? uint32_t(parameters.lines)
                                            : 0;
    lastFrame_ = parameters.last_frame;
    line_ = offset_ = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status FrameAssembler::Add(const SANE_Byte* data, size_t length) {
    while (length > 0) {
        const uint32_t count = uint32_t(std::min<size_t>(length, frameLineBytes_ - offset_));
        // Growth waits until a byte for the next line arrives, so a page of exactly 64 lines stays
        // at 64. The limit keeps the doubled count within 32 bits.
        if (expectedLines_ == 0 && line_ >= image_.Capacity() &&
            (image_.Capacity() > UINT32_MAX / 2 || !image_.Reserve(image_.Capacity() * 2)))
            return SANE_STATUS_NO_MEM;
        // Lines past the ones announced are dropped.
        if (expectedLines_ == 0 || line_ < expectedLines_)
            AddToLine(data, offset_, count);
        data += count;
        length -= count;
        offset_ += count;
        if (offset_ == frameLineBytes_)
            EndLine();
    }
    return SANE_STATUS_GOOD;
}

void FrameAssembler::AddToLine(const SANE_Byte* data, uint32_t offset, uint32_t length) {
    if (offset >= usedLineBytes_)
        return;
    length = std::min(length, usedLineBytes_ - offset);
    uint8_t* line = image_.Line(line_);
    if (channel_ < 0) {
        std::memcpy(line + offset, data, length);
        // SANE's 1 is black, the library's white.
        if (image_.BitsPerPixel == 1)
            for (uint32_t i = offset; i < offset + length; ++i)
                line[i] = uint8_t(~line[i]);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = offset + i;
        // For 16-bit green (channel 1), byte 5 is the second byte of pixel 2: (5 / 2 * 3 + 1) * 2
        // + 5 % 2 = 15.
        line[(at / sampleBytes_ * 3 + uint32_t(channel_)) * sampleBytes_ + at % sampleBytes_] =
            data[i];
    }
}

void FrameAssembler::EndLine() {
    // Clears the bits after the last pixel, which the inversion may have set. At width 10 the mask
    // for byte 1 is 0xc0, keeping two pixels.
    if (image_.BitsPerPixel == 1 && image_.Width % 8 &&
        (expectedLines_ == 0 || line_ < expectedLines_))
        image_.Line(line_)[(image_.Width - 1) / 8] &= uint8_t(0xff00 >> (image_.Width % 8));
    ++line_;
    offset_ = 0;
}

SANE_Status FrameAssembler::EndFrame() {
    // A last line that broke off midway is not in line_ and so not counted.
    uint32_t lines = expectedLines_ ? std::min(line_, expectedLines_) : line_;
    if (pageLines_ == 0)
        pageLines_ = lines;
    // A later colour that ends early shortens the page: 100 red lines and 98 green ones give a
    // height of 98.
    pageLines_ = std::min(pageLines_, lines);
    image_.Height = LONG(pageLines_);
    complete_ = lastFrame_;
    return SANE_STATUS_GOOD;
}
