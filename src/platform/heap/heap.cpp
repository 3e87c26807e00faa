// The process heap over malloc. Each block carries its size in a header so that
// HeapReAlloc can zero-fill growth and the open-block count stays exact.
#include "win32.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hooks/counters.h"

namespace {

struct alignas(16) BlockHeader {
    SIZE_T size;     // bytes the caller asked for
    SIZE_T capacity; // bytes the block holds after its header
};

char heapHandle; // GetProcessHeap needs some non-null identity

BlockHeader* HeaderOf(LPVOID block) {
    return static_cast<BlockHeader*>(block) - 1;
}

// The C library maps blocks this large afresh on every allocation and returns them to
// the kernel when they are freed, so every page-sized image would be faulted in again,
// 4 KB at a time. Such blocks start on a huge-page boundary and ask for huge pages, and
// the last one freed is kept for the next: a driver scales page after page of one size.
// One block of at most kLargestKept bytes is all the heap holds after use.
constexpr SIZE_T kHugePage = SIZE_T{2} << 20;
constexpr SIZE_T kLargeBlock = SIZE_T{32} << 20;
constexpr SIZE_T kLargestKept = SIZE_T{512} << 20;

std::atomic<BlockHeader*> keptBlock{nullptr};

BlockHeader* NewLargeBlock(SIZE_T bytes) {
    if (BlockHeader* kept = keptBlock.exchange(nullptr)) {
        if (kept->capacity >= bytes && kept->capacity / 2 <= bytes)
            return kept;
        std::free(kept);
    }
    if (bytes > SIZE_MAX - sizeof(BlockHeader) - kHugePage)
        return nullptr;
    SIZE_T rounded = (sizeof(BlockHeader) + bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* header = static_cast<BlockHeader*>(std::aligned_alloc(kHugePage, rounded));
    if (!header)
        return nullptr;
    madvise(header, rounded, MADV_HUGEPAGE);
    header->capacity = rounded - sizeof(BlockHeader);
    return header;
}

BlockHeader* NewBlock(SIZE_T bytes) {
    if (bytes >= kLargeBlock)
        return NewLargeBlock(bytes);
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header)
        header->capacity = bytes;
    return header;
}

void ReleaseBlock(BlockHeader* header) {
    if (header->capacity >= kLargeBlock && header->capacity <= kLargestKept)
        header = keptBlock.exchange(header);
    std::free(header);
}

} // namespace

extern "C" {

HANDLE GetProcessHeap(void) {
    return &heapHandle;
}

LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
    if (platform::NextAllocationFails() || bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    BlockHeader* header = NewBlock(bytes);
    if (!header)
        return nullptr;
    header->size = bytes;
    if (flags & HEAP_ZERO_MEMORY)
        std::memset(header + 1, 0, bytes);
    platform::counters().heapBlocks++;
    return header + 1;
}

LPVOID HeapReAlloc(HANDLE, DWORD flags, LPVOID block, SIZE_T bytes) {
    if (!block)
        return nullptr;
    if (platform::NextAllocationFails() || bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    BlockHeader* old = HeaderOf(block);
    SIZE_T oldSize = old->size;
    auto* header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + bytes));
    if (!header)
        return nullptr;
    header->size = bytes;
    header->capacity = bytes;
    if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize)
        std::memset(reinterpret_cast<char*>(header + 1) + oldSize, 0, bytes - oldSize);
    return header + 1;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
    if (!block)
        return TRUE;
    platform::counters().heapBlocks--;
    ReleaseBlock(HeaderOf(block));
    return TRUE;
}
}
