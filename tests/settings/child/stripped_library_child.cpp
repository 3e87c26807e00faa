// Run by the version fallback case with a copy of the library that has no version
// section found first through LD_LIBRARY_PATH: that copy is loaded, its version is empty
// and a save goes below ...\WIA\Devices. Prints what differs and exits 1, else exits 0.
#include <cstdio>
#include <cstring>

#include "interface/module_entry.h"
#include "settings/product_version.h"
#include "settings/setting_store.h"

namespace {

int failures = 0;

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "stripped library: %s\n", what);
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STRIPPED_LIBRARY\n", argv[0]);
        return 2;
    }
    const char* expected = argv[1];
    char path[MAX_PATH] = {};
    GetModuleFileNameA(g_hModule, path, MAX_PATH);
    Expect(std::strcmp(path, expected) == 0, "the stripped copy is not the one loaded");
    DWORD handle = 1;
    Expect(GetFileVersionInfoSizeA(expected, &handle) == 0, "the copy still has a version");
    char version[PRODUCT_VERSION_SIZE] = {};
    ReadProductVersion(version);
    Expect(version[0] == '\0', "the product version is not empty");
    {
        CSettingStore store;
        store.SetString("v", "1", SETTING_STRING);
        Expect(store.SaveUserSettings("Stripped") == 0, "the save failed");
        Expect(g_ProductVersion[0] == '\0', "the cached version is not empty");
        Expect(store.LoadUserSettings("Stripped") == 0, "the load failed");
        Expect(store.GetCount() == 1, "the load did not give the one value");
    }
    return failures == 0 ? 0 : 1;
}
