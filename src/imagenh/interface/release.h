// Destroys an object handed out by a factory, whatever interface pointer it came
// back as.
#ifndef IMAGENH_RELEASE_H
#define IMAGENH_RELEASE_H

#include <new>

#include "imagenh.h"

// A driver may give an object of either kind to either release function, so the
// pointer's static type need not be the object's. Every object has its
// CImagenhObject subobject at its own address (single inheritance, first base),
// so laundering the address to that type names an object the pointer really
// points at, and the destructor in slot 0 does the rest.
template <typename Interface> void ReleaseLibraryObject(Interface* object) {
    if (!object)
        return;
    void* address = static_cast<void*>(object);
    CImagenhObject* root = std::launder(static_cast<CImagenhObject*>(address));
#ifdef IMAGENH_DELETING_DESTRUCTOR_SLOT
    root->DeletingDestructor(1);
#else
    delete root;
#endif
}

#endif
