// What a driver built without a C runtime supplies itself (/nodefaultlib): the entry
// point, operator new and delete, the memory functions the compiler may call, and
// _purecall, which a class with a pure virtual function refers to.
//
// operator new takes its blocks from the process heap, the heap imagenh.dll frees its
// own objects on, so a CS_ImageEnhance that this driver makes with new may also be
// released through slot 0 (delete through an interface pointer).
#include <stddef.h>
#include <windows.h>

int main();

// The program's entry point (lld-link /entry:DriverEntry).
extern "C" void DriverEntry() {
    ExitProcess(static_cast<unsigned int>(main()));
}

void* operator new(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, size_t) noexcept {
    operator delete(block);
}

// Built with -ffreestanding, so these loops are not turned back into calls to
// themselves.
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

// A pure virtual function was called: stop at once.
extern "C" int _purecall() {
    ExitProcess(3);
}
