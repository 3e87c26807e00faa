/*
 * Deletes the test keys under both roots when the object is built and again when it is destroyed,
 * on Windows only; on every platform two environment variables name hive files in the scratch
 * folder. DeleteKeyTree does the removal depth first, because RegDeleteKeyA refuses a key that
 * still has subkeys.
 */
#include "temporary_hives.h"

#include <string>

#ifdef _WIN32
namespace {

void RemoveTestKeys() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        DeleteKeyTree(root, "Software\\Quarnel");
        DeleteKeyTree(root, "Software\\ImagenhTest");
    }
}

} // namespace
#endif

TemporaryHives::TemporaryHives()
    : machine_("IMAGENH_MACHINE_HIVE", (folder_.path() / "machine.hive").string()),
      user_("IMAGENH_USER_HIVE", (folder_.path() / "user.hive").string()) {
#ifdef _WIN32
    RemoveTestKeys();
#endif
}

TemporaryHives::~TemporaryHives() {
#ifdef _WIN32
    RemoveTestKeys();
#endif
}

void DeleteKeyTree(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (;;) {
        char name[256];
        DWORD length = sizeof name;
        // Index 0 is asked for each time, since deleting a child moves the next one into its
        // place.
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::string child = std::string(path) + "\\" + name;
        DeleteKeyTree(root, child.c_str());
        // A child that cannot be deleted would be enumerated again for ever.
        HKEY stillThere = nullptr;
        if (RegOpenKeyExA(root, child.c_str(), 0, KEY_READ, &stillThere) == ERROR_SUCCESS) {
            RegCloseKey(stillThere);
            break;
        }
    }
    RegCloseKey(key);
    RegDeleteKeyA(root, path);
}
