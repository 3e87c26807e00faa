// Slot 0 of the colour-matching object under GCC's ABI for Windows, where imagenh.h
// declares it as Microsoft's deleting destructor (bit 0 of flags frees). Only the
// factory makes these objects, one at a time, so there is no array form to undo.
#include "icm/icm_function.h"

void* CS_ICMFunction::DeletingDestructor(unsigned int flags) {
    this->~CS_ICMFunction();
    if (flags & 1)
        ::operator delete(this);
    return this;
}
