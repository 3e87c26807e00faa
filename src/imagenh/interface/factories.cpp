/*
 * Creates scaling objects with non-throwing new and passes both release functions through one
 * template, so either accepts either kind.
 */
#include <new>

#include "imagenh.h"
#include "interface/release.h"

extern "C" {

LONG CreateImgEnhObj(CSImageEnhance** object) {
    *object = new (std::nothrow) CS_ImageEnhance();
    return 1;
}

LONG DeleteImgEnhObj(CSImageEnhance* object) {
    ReleaseLibraryObject(object);
    return 1;
}

LONG DeleteICMObj(CICMFunction* object) {
    ReleaseLibraryObject(object);
    return 1;
}
}
