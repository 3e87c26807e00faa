// One device's scans: sane_start runs the wrapped device's page to its end (every frame
// of a three-pass device, every line of a hand scanner's page), scales and matches it;
// sane_read hands the result out; sane_cancel may come at any point, from a signal
// handler too, and leaves nothing behind.
#ifndef IMAGENH_SANE_SCAN_SESSION_H
#define IMAGENH_SANE_SCAN_SESSION_H

#include <sane/sane.h>

#include <atomic>

#include "option_map.h"
#include "page_enhancement.h"
#include "scan_image.h"
#include "wrapped_backend.h"

class FrameAssembler;

class ScanSession {
  public:
    ScanSession(const WrappedBackend& backend, SANE_Handle wrapped, OptionMap& options,
                ColorCorrection& color);
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    ~ScanSession();

    SANE_Status Parameters(SANE_Parameters* parameters);
    SANE_Status Start();
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
    void Cancel();
    SANE_Status SetIoMode(SANE_Bool nonBlocking);
    SANE_Status SelectFd(SANE_Int* fd);

  private:
    enum class State { Idle, Scanning, Delivering, Delivered, Cancelled };

    SANE_Status ScanPage();
    SANE_Status ReadFrame(FrameAssembler& assembler);
    bool ScaledSize(uint32_t width, uint32_t height, uint32_t& newWidth, uint32_t& newHeight) const;
    // Frees the page; `next` is the state that follows.
    void Finish(State next);
    void SignalReady(bool ready);

    const WrappedBackend& backend_;
    SANE_Handle wrapped_;
    OptionMap& options_;
    ColorCorrection& color_;
    ScanImage image_;
    State state_ = State::Idle;
    uint32_t readLine_ = 0, readOffset_ = 0;
    // Set by a cancel that arrives while a call of this session runs; that call finishes
    // the cancel.
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelled_{false};
    int ready_[2] = {-1, -1}; // a pipe holding a byte while data can be read
};

#endif
