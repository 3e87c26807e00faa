// Puts the bytes of a wrapped device's frames into the record, line by line as they come:
// grey, RGB, or the three single-colour frames of a three-pass scanner interleaved into
// one RGB page. A page of unknown height grows as its lines arrive.
#ifndef IMAGENH_SANE_FRAME_ASSEMBLER_H
#define IMAGENH_SANE_FRAME_ASSEMBLER_H

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>

#include "scan_image.h"

// The record's depth for frames of this format and depth; 0 when the library has none.
uint32_t RecordBitsPerPixel(SANE_Frame format, SANE_Int depth);

class FrameAssembler {
  public:
    explicit FrameAssembler(ScanImage& image) : image_(image) {}

    // The parameters of a frame the device has started. The first sizes the record; a
    // later one must be another colour of the same page.
    SANE_Status BeginFrame(const SANE_Parameters& parameters);
    // NO_MEM when a page of unknown height cannot grow.
    SANE_Status Add(const SANE_Byte* data, size_t length);
    // The frame's data has ended; the page's height is the lines received, which may be
    // none.
    SANE_Status EndFrame();
    // Every frame of the page has ended.
    bool PageComplete() const { return complete_; }

  private:
    void AddToLine(const SANE_Byte* data, uint32_t offset, uint32_t length);
    void EndLine();

    ScanImage& image_;
    bool started_ = false;
    bool complete_ = false;
    bool lastFrame_ = false;
    int channel_ = -1;               // the colour of a single-colour frame; -1 for all
    uint32_t sampleBytes_ = 1;       // of a single-colour frame
    uint32_t frameLineBytes_ = 0;    // bytes of a line as the device sends it
    uint32_t usedLineBytes_ = 0;     // of those, the bytes of pixels
    uint32_t expectedLines_ = 0;     // 0 when unknown
    uint32_t line_ = 0, offset_ = 0; // where the next byte of the frame goes
    uint32_t pageLines_ = 0;         // lines of the page so far (the first frame's)
    unsigned channelsSeen_ = 0;      // bit mask of single-colour frames begun
};

#endif
