/*
 * Lets libtiff read and write through callbacks on a TiffStream, which stands for a file
 * descriptor, bytes in memory or a growing output buffer. OpenStream hands libtiff the stream's
 * address, so the stream must stay in place and outlive the TIFF. Reads, writes and seeks share
 * the position kept in the stream, and the descriptor's own file position is not moved. The first
 * error libtiff reports is kept in the stream for the caller to show.
 */
#include "tiff_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// pread and pwrite of the whole count, or -1.
template <typename Transfer, typename Buffer>
tmsize_t TransferAll(Transfer transfer, const TiffStream& stream, Buffer buffer, uint64_t count) {
    // Short transfers go on from where they stopped and interrupted ones are retried. A transfer
    // of 0 bytes counts as failure, or the loop would never end. The stream's position is left for
    // the caller to advance.
    uint64_t done = 0;
    while (done < count) {
        ssize_t moved = transfer(stream.descriptor, buffer + done, size_t(count - done),
                                 off_t(stream.origin + stream.position + done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return -1;
        done += uint64_t(moved);
    }
    return tmsize_t(done);
}

tmsize_t StreamRead(thandle_t handle, void* target, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (length < 0 || stream->position >= stream->size)
        return 0;
    // Cut at the end of the data: 20 bytes asked for at position 90 of 100 give 10.
    uint64_t count = std::min<uint64_t>(uint64_t(length), stream->size - stream->position);
    if (stream->descriptor >= 0) {
        if (TransferAll(::pread, *stream, static_cast<uint8_t*>(target), count) < 0)
            return -1;
    } else {
        const uint8_t* base = stream->output ? stream->output->data() : stream->data;
        std::memcpy(target, base + stream->position, count);
    }
    stream->position += count;
    return tmsize_t(count);
}

tmsize_t StreamWrite(thandle_t handle, void* source, tmsize_t length) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (length < 0 || (!stream->output && stream->descriptor < 0))
        return -1;
    uint64_t end = stream->position + uint64_t(length);
    if (stream->descriptor >= 0) {
        if (TransferAll(::pwrite, *stream, static_cast<const uint8_t*>(source), uint64_t(length)) <
            0)
            return -1;
        stream->position = end;
        // Writing over earlier bytes, as when libtiff patches a directory offset, must not shrink
        // the size.
        stream->size = std::max(stream->size, end);
        if (stream->writeback)
            stream->writeback->Reached(stream->origin + stream->size);
        return length;
    }
    // An exception must not pass through libtiff's C code, so lack of memory becomes a failed
    // write.
    try {
        if (end > stream->output->size())
            stream->output->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(stream->output->data() + stream->position, source, size_t(length));
    stream->position = end;
    stream->size = std::max(stream->size, end);
    return length;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffStream*>(handle);
    uint64_t base = whence == SEEK_CUR ? stream->position : whence == SEEK_END ? stream->size : 0;
    // Positions past the end are allowed; a read there gives 0 bytes.
    stream->position = base + offset;
    return stream->position;
}

// The descriptor or buffer belongs to whoever set up the stream, so it stays open.
int StreamClose(thandle_t) {
    return 0;
}
toff_t StreamSize(thandle_t handle) {
    return static_cast<TiffStream*>(handle)->size;
}
// Returning 0 says that no mapping is available, which makes libtiff use StreamRead.
int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

// Later errors often follow from the first, so only that one is kept, cut to 255 characters.
// Returning 1 keeps libtiff from calling its global handler too.
int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* stream = static_cast<TiffStream*>(user);
    if (stream->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        stream->error = text;
    }
    return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

TIFF* OpenStream(TiffStream& stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &stream);
    // Limits what a corrupt header can make libtiff allocate at once to 2^31 bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    TIFF* tiff = TIFFClientOpenExt("image", mode, &stream, StreamRead, StreamWrite, StreamSeek,
                                   StreamClose, StreamSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}
