/*
 * Works out the bytes a page's lines and pixels take, refuses sizes that are empty or too large,
 * and allocates zeroed pixel buffers. AllocatePixels checks the size first, then asks for huge
 * pages, then fills, so a refused page costs no memory. Refusals and failed allocations come back
 * as false with the cause in `why`. The last two functions only put a depth into words for
 * messages.
 */
#include "page.h"

#include <new>

#include <sys/mman.h>

#include "io/memory_limit.h"

namespace {

constexpr uint64_t kLibraryBufferLimit = uint64_t(1) << 31;

// A page's pixels are faulted in on huge pages where the system allows it: a page of a
// hundred megabytes takes some fifty faults instead of twenty-five thousand.
void PreferHugePages(Bytes& pixels, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes < 2 * kHugePage)
        return;
    // Reserving fixes the address without writing to it, so the advice is in place before the
    // caller's assign touches the memory. That assign fits the reserved capacity and keeps the
    // address.
    pixels.reserve(bytes);
    // The start is rounded up and the end down, so only whole huge pages inside the buffer are
    // advised: a buffer from 3 MiB to 9 MiB gets 4 to 8. A refused hint costs only speed, so the
    // result is not checked.
    auto start = (reinterpret_cast<uintptr_t>(pixels.data()) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<uintptr_t>(pixels.data()) + bytes) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

uint64_t LineStride(uint64_t width, uint32_t bitsPerPixel) {
    // Ten 24-bit pixels are 240 bits, 7.5 words of 32 bits, and so take 8 words or 32 bytes.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

uint32_t Page::Stride() const {
    return static_cast<uint32_t>(LineStride(width, bitsPerPixel));
}

bool PageSizeAcceptable(uint64_t width, uint64_t height, uint32_t bitsPerPixel, std::string& why) {
    if (width == 0 || height == 0) {
        why = "the image is empty (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    // Both factors are below 2^32 and 48, so nothing here overflows 64 bits.
    if (width >= kLibraryBufferLimit || height >= kLibraryBufferLimit ||
        LineStride(width, bitsPerPixel) * (height + 1) >= kLibraryBufferLimit) {
        why = "the image is too large (" + std::to_string(width) + "x" + std::to_string(height) +
              " pixels at " + std::to_string(bitsPerPixel) +
              " bits per pixel; at most 2 GiB of pixel data is supported)";
        return false;
    }
    return WithinMemoryLimit(LineStride(width, bitsPerPixel) * height,
                             "the image (" + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels at " + std::to_string(bitsPerPixel) + " bits per pixel)",
                             why);
}

bool AllocatePixels(Page& page, std::string& why) {
    if (!PageSizeAcceptable(page.width, page.height, page.bitsPerPixel, why))
        return false;
    try {
        size_t bytes = size_t(page.Stride()) * page.height;
        PreferHugePages(page.pixels, bytes);
        // ToLineArt relies on these zeros, since it sets only the white bits.
        page.pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        why = "not enough memory for " + std::to_string(page.width) + "x" +
              std::to_string(page.height) + " pixels";
        return false;
    }
    return true;
}

std::string DescribeDepth(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return "1-bit black and white";
    case 8:
        return "8-bit grey";
    case 16:
        return "16-bit grey";
    case 24:
        return "24-bit RGB";
    case 48:
        return "48-bit RGB";
    }
    return std::to_string(bitsPerPixel) + "-bit";
}

std::string ADepth(uint32_t bitsPerPixel) {
    std::string depth = DescribeDepth(bitsPerPixel);
    // Said aloud, "eight", "eleven" and "eighteen" begin with a vowel.
    bool vowel = depth[0] == '8' || depth.rfind("11-", 0) == 0 || depth.rfind("18-", 0) == 0;
    return (vowel ? "an " : "a ") + depth;
}
