// Global memory as fixed blocks over malloc. Allocations share the heap's failure
// hook, so a test that fails allocation N for N = 1, 2, ... reaches these too.
#include "win32.h"

#include <cstdlib>

#include "hooks/counters.h"

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (flags & ~static_cast<UINT>(GMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (platform::NextAllocationFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SIZE_T size = bytes ? bytes : 1;
    void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    platform::counters().globalBlocks++;
    return block;
}

HGLOBAL GlobalHandle(LPCVOID block) {
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<LPVOID>(block);
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block)
        return nullptr;
    std::free(block);
    platform::counters().globalBlocks--;
    return nullptr;
}
}
