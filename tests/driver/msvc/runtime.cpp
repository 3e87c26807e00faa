/*
 * Supplies the memory functions and heap-backed allocation that a program without a C runtime must
 * bring itself. Both forms of delete end in one counted path to FreeBlock, while direct calls to
 * FreeBlock leave the count alone.
 */
#include "runtime.h"

#include <windows.h>

namespace {
unsigned long deletes = 0;
} // namespace

// Built freestanding, so these loops stay loops rather than calls to themselves.
extern "C" void* memcpy(void* to, const void* from, size_t size) {
    BYTE* out = static_cast<BYTE*>(to);
    const BYTE* in = static_cast<const BYTE*>(from);
    for (size_t i = 0; i < size; ++i)
        out[i] = in[i];
    return to;
}

extern "C" void* memset(void* to, int value, size_t size) {
    BYTE* out = static_cast<BYTE*>(to);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<BYTE>(value);
    return to;
}

extern "C" int memcmp(const void* a, const void* b, size_t size) {
    const BYTE* left = static_cast<const BYTE*>(a);
    const BYTE* right = static_cast<const BYTE*>(b);
    // The first differing byte decides, compared unsigned: 0x80 against 0x7F gives 1.
    for (size_t i = 0; i < size; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

// A pure virtual function called: the test program stops at once.
extern "C" int _purecall() {
    ExitProcess(3);
}

void* AllocateBlock(size_t size) {
    // Zero is raised to 1, so even an empty request asks for a block with storage.
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}
void FreeBlock(void* block) {
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

unsigned long DriverDeletes() {
    return deletes;
}

void* operator new(size_t size) {
    return AllocateBlock(size);
}
void operator delete(void* block) noexcept {
    // Counts a call with null as well, since only FreeBlock tests for it.
    ++deletes;
    FreeBlock(block);
}
void operator delete(void* block, size_t) noexcept {
    // Forwards rather than frees, so a sized delete is counted exactly once.
    operator delete(block);
}
