// What GCC's ABI lacks for the exported classes to follow Microsoft's on Windows:
// their slot-0 deleting destructors (the colour-matching object's own is in icm/),
// their virtual tables under Microsoft's names, and constructors that give back the
// object's address. imagenh.def exports these
// and the other members under their Microsoft names.
#include <cstddef>

#include "imagenh.h"

namespace {

// Microsoft's deleting destructor: destroys the object as its own type and, when bit 0
// of flags asks, frees its memory through the library's operator delete. Bit 1 says
// that the object is the first of an array made by new[], whose element count is
// stored just before it (delete[] of a driver built by Microsoft's compiler passes 3).
template <typename Class> void* DestroyAndFreeIfAsked(Class* object, unsigned int flags) {
    if (flags & 2) {
        size_t* count = reinterpret_cast<size_t*>(object) - 1;
        for (size_t i = *count; i > 0; --i)
            object[i - 1].~Class();
        if (flags & 1)
            ::operator delete[](count);
        return count;
    }
    object->~Class();
    if (flags & 1)
        ::operator delete(object);
    return object;
}

} // namespace

void* CSImageEnhance::DeletingDestructor(unsigned int flags) {
    return DestroyAndFreeIfAsked(this, flags);
}
void* CS_ImageEnhance::DeletingDestructor(unsigned int flags) {
    return DestroyAndFreeIfAsked(this, flags);
}
void* CICMFunction::DeletingDestructor(unsigned int flags) {
    return DestroyAndFreeIfAsked(this, flags);
}

// The deleting destructors above are the classes' first virtual functions defined
// out of line, so GCC emits their tables here. Microsoft's name of a table is the
// address of its slot 0, which in GCC's table follows two entries: the offset to the
// top and the (null) type information.
asm(".globl \"??_7CSImageEnhance@@6B@\"\n"
    ".set \"??_7CSImageEnhance@@6B@\", _ZTV14CSImageEnhance+16\n"
    ".globl \"??_7CS_ImageEnhance@@6B@\"\n"
    ".set \"??_7CS_ImageEnhance@@6B@\", _ZTV15CS_ImageEnhance+16\n"
    ".globl \"??_7CICMFunction@@6B@\"\n"
    ".set \"??_7CICMFunction@@6B@\", _ZTV12CICMFunction+16\n");

// Microsoft's constructors give back the object's address, which their callers may
// use in place of their own copy; GCC's give back nothing. These run GCC's
// constructors, named as its ABI names them since an abstract class cannot be
// constructed by itself, and give the address back.
extern "C" {
void GccConstructCSImageEnhance(CSImageEnhance* self) asm("_ZN14CSImageEnhanceC2Ev");
void GccCopyCSImageEnhance(CSImageEnhance* self,
                           const CSImageEnhance* other) asm("_ZN14CSImageEnhanceC2ERKS_");
void GccConstructCS_ImageEnhance(CS_ImageEnhance* self) asm("_ZN15CS_ImageEnhanceC2Ev");
void GccCopyCS_ImageEnhance(CS_ImageEnhance* self,
                            const CS_ImageEnhance* other) asm("_ZN15CS_ImageEnhanceC2ERKS_");
void GccConstructCICMFunction(CICMFunction* self) asm("_ZN12CICMFunctionC2Ev");
void GccCopyCICMFunction(CICMFunction* self,
                         const CICMFunction* other) asm("_ZN12CICMFunctionC2ERKS_");

CSImageEnhance* MicrosoftConstructCSImageEnhance(CSImageEnhance* self) {
    GccConstructCSImageEnhance(self);
    return self;
}
CSImageEnhance* MicrosoftCopyCSImageEnhance(CSImageEnhance* self, const CSImageEnhance* other) {
    GccCopyCSImageEnhance(self, other);
    return self;
}
CS_ImageEnhance* MicrosoftConstructCS_ImageEnhance(CS_ImageEnhance* self) {
    GccConstructCS_ImageEnhance(self);
    return self;
}
CS_ImageEnhance* MicrosoftCopyCS_ImageEnhance(CS_ImageEnhance* self, const CS_ImageEnhance* other) {
    GccCopyCS_ImageEnhance(self, other);
    return self;
}
CICMFunction* MicrosoftConstructCICMFunction(CICMFunction* self) {
    GccConstructCICMFunction(self);
    return self;
}
CICMFunction* MicrosoftCopyCICMFunction(CICMFunction* self, const CICMFunction* other) {
    GccCopyCICMFunction(self, other);
    return self;
}
}
