// The shipped library seen from a driver: it loads by file name, its factories
// resolve by their plain names, nothing else of the library leaves it, an object it
// hands out does its work and goes back, and its file carries the product version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagenh.h"
#include "recording_image.h"
#include "win32.h"

#ifdef _WIN32
namespace {
using Library = HMODULE;
Library Load() {
    return LoadLibraryA(IMAGENH_LIBRARY_FILE);
}
void* Symbol(Library library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}
void Unload(Library library) {
    FreeLibrary(library);
}
const char* const kLibraryHeapNew = "_Znwy";
} // namespace
#else
#include <dlfcn.h>
namespace {
using Library = void*;
Library Load() {
    return dlopen(IMAGENH_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
}
// dlsym also searches the libraries this one depends on: only a name that the
// library itself defines counts.
void* Symbol(Library library, const char* name) {
    void* found = dlsym(library, name);
    void* own = dlsym(library, "CreateImgEnhObj");
    Dl_info foundIn, ownIn;
    if (!found || !own || !dladdr(found, &foundIn) || !dladdr(own, &ownIn) ||
        foundIn.dli_fbase != ownIn.dli_fbase)
        return nullptr;
    return found;
}
void Unload(Library library) {
    dlclose(library);
}
const char* const kLibraryHeapNew = "_Znwm";
} // namespace
#endif

namespace {

class LoadedLibrary : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(library, nullptr) << IMAGENH_LIBRARY_FILE; }
    void TearDown() override {
        if (library)
            Unload(library);
    }
    template <typename Function> Function* Factory(const char* name) {
        return reinterpret_cast<Function*>(Symbol(library, name));
    }

    Library library = Load();
};

TEST_F(LoadedLibrary, FactoriesResolveByTheirPlainNames) {
    for (const char* name : {"CreateImgEnhObj", "DeleteImgEnhObj", "CreateICMObj", "DeleteICMObj"})
        EXPECT_NE(Symbol(library, name), nullptr) << name;
}

TEST_F(LoadedLibrary, InternalNamesStayInside) {
    for (const char* name : {"DllMain", "g_hModule", kLibraryHeapNew, "_ZTV14CImagenhObject"})
        EXPECT_EQ(Symbol(library, name), nullptr) << name;
}

TEST_F(LoadedLibrary, AnObjectFromTheLoadedLibraryScalesAndGoesBack) {
    auto* create = Factory<LONG(CSImageEnhance**)>("CreateImgEnhObj");
    auto* release = Factory<LONG(CSImageEnhance*)>("DeleteImgEnhObj");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    CSImageEnhance* enhancer = nullptr;
    EXPECT_EQ(create(&enhancer), 1);
    ASSERT_NE(enhancer, nullptr);
    RecordingImage image(2, 2, 8, {10, 20, 0, 0, 30, 40, 0, 0});
    EXPECT_EQ(enhancer->Scale(&image, 1, 1), 0);
    EXPECT_EQ(image.Width, 1u);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.storage.at(0), 25);
    EXPECT_EQ(release(enhancer), 1);
}

TEST_F(LoadedLibrary, AColourObjectFromTheLoadedLibraryAnswersAndGoesBack) {
    auto* create = Factory<LONG(CICMFunction**)>("CreateICMObj");
    auto* release = Factory<LONG(CICMFunction*)>("DeleteICMObj");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    CICMFunction* colour = nullptr;
    EXPECT_EQ(create(&colour), 1);
    ASSERT_NE(colour, nullptr);
    DWORD signature = 0;
    EXPECT_EQ(colour->GetModelSignature(nullptr, &signature), 0);
    EXPECT_EQ(signature, DWORD('V') | DWORD('N') << 8 | DWORD('5') << 16 | DWORD('Q') << 24);
    EXPECT_EQ(release(colour), 1);
}

TEST_F(LoadedLibrary, ItsFileCarriesTheProductVersion) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(IMAGENH_LIBRARY_FILE, &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(IMAGENH_LIBRARY_FILE, handle, size, block.data()));
    char* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\ProductVersion",
                               reinterpret_cast<LPVOID*>(&text), &length));
    EXPECT_STREQ(text, "1, 2, 1, 1");
#ifdef _WIN32
    // The DLL's resource (version.rc) names its owner too, as Windows shows in its
    // file properties.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\LegalCopyright",
                               reinterpret_cast<LPVOID*>(&text), &length));
    EXPECT_STREQ(text, "Copyright (C) 2026 Quarnel");
#endif
}

} // namespace
