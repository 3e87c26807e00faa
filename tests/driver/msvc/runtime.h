// What the driver suite has in place of a C runtime: the memory functions the
// compiler may call, the driver's own operator new and delete on the process heap,
// and placement new.
#ifndef IMAGENH_MSVC_SUITE_RUNTIME_H
#define IMAGENH_MSVC_SUITE_RUNTIME_H

#include <stddef.h>

extern "C" {
void* memcpy(void* to, const void* from, size_t size);
void* memset(void* to, int value, size_t size);
int memcmp(const void* a, const void* b, size_t size);
}

inline void* operator new(size_t, void* place) noexcept {
    return place;
}

// How often the driver's own operator delete has run.
unsigned long DriverDeletes();

// A block of the driver's own on the process heap, or null.
void* AllocateBlock(size_t size);
void FreeBlock(void* block);

#endif
