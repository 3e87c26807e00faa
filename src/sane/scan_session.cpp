/*
 * Scans a page in full, then serves it from memory. Start calls ScanPage, which sets the native
 * resolution, gathers the device's frames into image_ through a FrameAssembler, and scales and
 * matches the result; Read then hands out its lines without padding. state_ decides which calls
 * are accepted. busy_ and cancelled_ split the work of a cancel: Cancel frees the page itself when
 * no Start or Read is running, otherwise it leaves the flag for the running call. A pipe holds one
 * byte while data is left to read.
 */
#include "scan_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "debug_log.h"
#include "driver/scaled_side.h"
#include "frame_assembler.h"
#include "frame_layout.h"

namespace {

// What one call of the wrapped device's sane_read may bring.
const SANE_Int kTransferBytes = 32768;

// Bits per sample: 16 and 48 divide by 16 and give 16, while 8 and 24 give 8.
SANE_Int DepthOf(uint32_t bitsPerPixel) {
    return bitsPerPixel == 1 ? 1 : bitsPerPixel % 16 == 0 ? 16 : 8;
}

} // namespace

ScanSession::ScanSession(const WrappedBackend& backend, SANE_Handle wrapped, OptionMap& options,
                         ColorCorrection& color)
    : backend_(backend), wrapped_(wrapped), options_(options), color_(color) {
    // Without a pipe scanning still works: SignalReady does nothing and SelectFd answers
    // UNSUPPORTED. Non-blocking mode is needed by the loop in SignalReady, which ends when a read
    // finds the pipe empty.
    if (::pipe2(ready_, O_NONBLOCK | O_CLOEXEC) != 0)
        ready_[0] = ready_[1] = -1;
}

ScanSession::~ScanSession() {
    for (int fd : ready_)
        if (fd >= 0)
            ::close(fd);
}

void ScanSession::SignalReady(bool ready) {
    if (ready_[0] < 0)
        return;
    char byte = 0;
    // Emptied before each write, so the pipe holds one byte at most and a single drain makes it
    // unreadable again.
    while (::read(ready_[0], &byte, 1) == 1) {
    }
    if (ready && ::write(ready_[1], &byte, 1) != 1)
        DebugLog(kDebugWarning, "the select descriptor could not be signalled");
}

bool ScanSession::ScaledSize(uint32_t width, uint32_t height, uint32_t& newWidth,
                             uint32_t& newHeight) const {
    if (options_.Native() <= 0 || options_.Requested() <= 0) {
        newWidth = width;
        newHeight = height;
        return true;
    }
    // One factor for both sides keeps the page's proportions: 150 dpi asked for and 300 scanned
    // give 0.5, which halves width and height.
    const double factor = options_.Requested() / options_.Native();
    return ScaledSide(width, factor, newWidth) && ScaledSide(height, factor, newHeight);
}

SANE_Status ScanSession::Parameters(SANE_Parameters* parameters) {
    if (!parameters)
        return SANE_STATUS_INVAL;
    // A finished page reports its real size, even after its pixels are dropped. Before that the
    // figures are worked out from the device's own parameters.
    if (state_ == State::Delivering || state_ == State::Delivered) {
        parameters->format = image_.BitsPerPixel >= 24 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
        parameters->last_frame = SANE_TRUE;
        parameters->depth = DepthOf(image_.BitsPerPixel);
        parameters->pixels_per_line = SANE_Int(image_.Width);
        parameters->lines = SANE_Int(image_.Height);
        parameters->bytes_per_line = SANE_Int(PackedLineBytes(image_.Width, image_.BitsPerPixel));
        return SANE_STATUS_GOOD;
    }
    SANE_Status status = backend_.get_parameters(wrapped_, parameters);
    if (status != SANE_STATUS_GOOD)
        return status;
    // A three-pass device's frames arrive as one RGB frame.
    const uint32_t bitsPerPixel = RecordBitsPerPixel(parameters->format, parameters->depth);
    // bitsPerPixel is taken above, from the device's own format, before this overwrites it.
    if (parameters->format != SANE_FRAME_GRAY)
        parameters->format = SANE_FRAME_RGB;
    parameters->last_frame = SANE_TRUE;
    if (bitsPerPixel == 0 || parameters->pixels_per_line <= 0)
        return SANE_STATUS_GOOD;
    uint32_t width = 0, lines = 0;
    // An unknown height, -1 in SANE, is replaced by 1 so that the width can still be scaled; the
    // scaled 1 is then discarded and -1 reported.
    const uint32_t knownLines = parameters->lines > 0 ? uint32_t(parameters->lines) : 1;
    if (!ScaledSize(uint32_t(parameters->pixels_per_line), knownLines, width, lines))
        return SANE_STATUS_INVAL;
    parameters->pixels_per_line = SANE_Int(width);
    parameters->lines = parameters->lines > 0 ? SANE_Int(lines) : -1;
    parameters->bytes_per_line = SANE_Int(PackedLineBytes(width, bitsPerPixel));
    return SANE_STATUS_GOOD;
}

SANE_Status ScanSession::Start() {
    if (state_ == State::Scanning || busy_)
        return SANE_STATUS_DEVICE_BUSY;
    image_.Release();
    SignalReady(false);
    cancelled_ = false;
    busy_ = true;
    state_ = State::Scanning;
    SANE_Status status = ScanPage();
    // Catches a cancel that came after ReadFrame's last check, such as during scaling.
    if (status == SANE_STATUS_GOOD && cancelled_)
        status = SANE_STATUS_CANCELLED;
    if (status != SANE_STATUS_GOOD) {
        DebugLog(status == SANE_STATUS_NO_DOCS ? kDebugTrace : kDebugError,
                 "scan ended with status %d", int(status));
        image_.Release();
        state_ = State::Idle;
    } else {
        readLine_ = readOffset_ = 0;
        // A page without lines is Delivered at once, so the first Read gives EOF.
        state_ = image_.Height > 0 ? State::Delivering : State::Delivered;
        SignalReady(image_.Height > 0);
    }
    busy_ = false;
    return status;
}

SANE_Status ScanSession::ScanPage() {
    SANE_Status status = options_.ApplyNative();
    FrameAssembler assembler(image_);
    // One turn for each frame: the device is started again until the assembler has the whole page.
    // The parameters are asked for after start because SANE guarantees them only from then on.
    while (status == SANE_STATUS_GOOD) {
        status = backend_.start(wrapped_);
        SANE_Parameters parameters;
        if (status == SANE_STATUS_GOOD)
            status = backend_.get_parameters(wrapped_, &parameters);
        if (status == SANE_STATUS_GOOD)
            status = assembler.BeginFrame(parameters);
        if (status == SANE_STATUS_GOOD)
            status = ReadFrame(assembler);
        if (status == SANE_STATUS_GOOD)
            status = assembler.EndFrame();
        if (status != SANE_STATUS_GOOD || assembler.PageComplete())
            break;
    }
    if (status != SANE_STATUS_GOOD)
        return status;
    // A device that ended its page before any line gives an empty page.
    if (image_.Height == 0)
        return SANE_STATUS_GOOD;
    uint32_t width = 0, height = 0;
    // Uses the lines really received, so a page whose height was unknown at the start is scaled
    // correctly too.
    if (!ScaledSize(image_.Width, uint32_t(image_.Height), width, height))
        return SANE_STATUS_INVAL;
    DebugLog(kDebugTrace, "page of %ux%u at %g dpi to %ux%u", unsigned(image_.Width),
             unsigned(image_.Height), options_.Native(), unsigned(width), unsigned(height));
    status = ScaleImage(image_, width, height);
    if (status == SANE_STATUS_GOOD && options_.ColorCorrection())
        status = color_.Match(image_);
    return status;
}

SANE_Status ScanSession::ReadFrame(FrameAssembler& assembler) {
    SANE_Byte transfer[kTransferBytes];
    for (;;) {
        // Checked before every transfer, so a cancel takes effect after one backend read at most.
        if (cancelled_)
            return SANE_STATUS_CANCELLED;
        SANE_Int length = 0;
        SANE_Status status = backend_.read(wrapped_, transfer, kTransferBytes, &length);
        if (status == SANE_STATUS_EOF)
            return SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
        // A length beyond the buffer would make Add read past `transfer`; 0 is accepted and the
        // loop asks again.
        if (length < 0 || length > kTransferBytes)
            return SANE_STATUS_IO_ERROR;
        status = assembler.Add(transfer, size_t(length));
        if (status != SANE_STATUS_GOOD)
            return status;
    }
}

SANE_Status ScanSession::Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    if (length)
        *length = 0;
    if (!data || !length || maxLength < 0)
        return SANE_STATUS_INVAL;
    // The flag can still be set from a Start that was cancelled, since Start goes to Idle without
    // clearing it. This read and those after it then report CANCELLED until the next Start.
    if (cancelled_)
        Finish(State::Cancelled);
    if (state_ == State::Cancelled)
        return SANE_STATUS_CANCELLED;
    if (state_ == State::Delivered)
        return SANE_STATUS_EOF;
    if (state_ != State::Delivering)
        return SANE_STATUS_INVAL;
    busy_ = true;
    const uint32_t lineBytes = PackedLineBytes(image_.Width, image_.BitsPerPixel);
    const bool bitmap = image_.BitsPerPixel == 1;
    SANE_Int given = 0;
    while (given < maxLength && readLine_ < uint32_t(image_.Height)) {
        // Stops at the line's end or the buffer's, whichever comes first. With lines of 100 bytes
        // and room for 250 it copies 100, 100 and 50; readOffset_ stays at 50 for the next call.
        const uint32_t count = std::min(uint32_t(maxLength - given), lineBytes - readOffset_);
        const uint8_t* line = image_.Line(readLine_) + readOffset_;
        SANE_Byte* out = data + given;
        if (!bitmap) {
            std::memcpy(out, line, count);
        } else {
            // Back to SANE's 1 for black; the bits past the last pixel stay 0.
            for (uint32_t i = 0; i < count; ++i)
                out[i] = uint8_t(~line[i]);
            // Inverting turned the unused bits to 1. For a width of 10 the remainder is 2, and
            // 0xff00 >> 2 ends in 0xc0, which keeps the last byte's top two bits.
            if (readOffset_ + count == lineBytes && image_.Width % 8)
                out[count - 1] &= uint8_t(0xff00 >> (image_.Width % 8));
        }
        given += SANE_Int(count);
        readOffset_ += count;
        if (readOffset_ == lineBytes) {
            ++readLine_;
            readOffset_ = 0;
        }
    }
    *length = given;
    if (readLine_ == uint32_t(image_.Height)) {
        // Delivered: the pixels go now, the page's size stays for sane_get_parameters.
        state_ = State::Delivered;
        image_.DropPixels();
        SignalReady(false);
    }
    // Cleared before the flag is tested: a cancel that came earlier is finished below, and a later
    // one sees busy_ false and finishes itself. The other way round, a cancel between the two
    // steps would be left pending.
    busy_ = false;
    if (cancelled_) {
        Finish(State::Cancelled);
        return SANE_STATUS_CANCELLED;
    }
    return SANE_STATUS_GOOD;
}

void ScanSession::Finish(State next) {
    image_.Release();
    state_ = next;
    cancelled_ = false;
    SignalReady(false);
}

void ScanSession::Cancel() {
    // Set before the backend is told, so a read that ends early because of the cancel finds the
    // flag in place.
    cancelled_ = true;
    backend_.cancel(wrapped_);
    // A call in progress (the frontend's other thread, or the code a signal interrupted)
    // frees the page itself; only then is it safe to.
    if (!busy_)
        Finish(State::Cancelled);
}

SANE_Status ScanSession::SetIoMode(SANE_Bool nonBlocking) {
    if (state_ != State::Delivering && state_ != State::Delivered)
        return SANE_STATUS_INVAL;
    // The page is in memory before sane_start returns, so a read never waits.
    return nonBlocking == SANE_TRUE || nonBlocking == SANE_FALSE ? SANE_STATUS_GOOD
                                                                 : SANE_STATUS_INVAL;
}

SANE_Status ScanSession::SelectFd(SANE_Int* fd) {
    if (!fd || (state_ != State::Delivering && state_ != State::Delivered))
        return SANE_STATUS_INVAL;
    if (ready_[0] < 0)
        return SANE_STATUS_UNSUPPORTED;
    *fd = ready_[0];
    return SANE_STATUS_GOOD;
}
