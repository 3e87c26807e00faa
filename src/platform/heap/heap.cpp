// The process heap over malloc. Each block carries its size in a header so that
// HeapReAlloc can zero-fill growth and the open-block count stays exact.
#include "win32.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "hooks/counters.h"

namespace {

struct alignas(16) BlockHeader {
    SIZE_T size;
};

char heapHandle; // GetProcessHeap needs some non-null identity

BlockHeader* HeaderOf(LPVOID block) { return static_cast<BlockHeader*>(block) - 1; }

// The C library maps blocks this large afresh on every allocation, and a scaled page
// is written right after its buffer is allocated: such blocks start on a huge-page
// boundary and ask the kernel for huge pages, so that filling one costs a few page
// faults instead of one for every 4 KB.
constexpr SIZE_T kHugePage = SIZE_T{2} << 20;
constexpr SIZE_T kHugeBlock = SIZE_T{32} << 20;

void* RawAllocate(SIZE_T bytes) {
    if (bytes < kHugeBlock || bytes > SIZE_MAX - kHugePage)
        return std::malloc(bytes);
    SIZE_T rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

} // namespace

extern "C" {

HANDLE GetProcessHeap(void) { return &heapHandle; }

LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
    if (platform::NextAllocationFails() || bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(RawAllocate(sizeof(BlockHeader) + bytes));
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
    if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize)
        std::memset(reinterpret_cast<char*>(header + 1) + oldSize, 0, bytes - oldSize);
    return header + 1;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
    if (!block)
        return TRUE;
    platform::counters().heapBlocks--;
    std::free(HeaderOf(block));
    return TRUE;
}
}
