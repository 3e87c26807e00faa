/*
 * Deletes one key tree under both roots at construction and destruction, ignoring the result, so
 * missing keys pass.
 */
#include "system_registry.h"

#include <initializer_list>

#include "win32.h"

namespace {

void RemoveLibraryKeys() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        RegDeleteTreeA(root, "Software\\Quarnel");
}

} // namespace

SystemRegistryKeys::SystemRegistryKeys() { RemoveLibraryKeys(); }
SystemRegistryKeys::~SystemRegistryKeys() { RemoveLibraryKeys(); }
