#include "settings/setting_store.h"

// Persistence arrives with the registry of the stand-in; until then every key is missing.
LONG CSettingStore::LoadDeviceKey(const char*, const char*, const char*, const char*, const char*,
                                  HKEY) {
    RemoveAll();
    return -2;
}
LONG CSettingStore::LoadKey(const char*, const char*, const char*, HKEY) {
    RemoveAll();
    return -6;
}
LONG CSettingStore::SaveDeviceKey(const char*, const char*, const char*, const char*, const char*,
                                  HKEY) {
    return -2;
}
LONG CSettingStore::SaveKey(const char*, const char*, const char*, HKEY) { return -4; }
LONG CSettingStore::LoadMachineSettings(const char* device) {
    return LoadDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_LOCAL_MACHINE);
}
LONG CSettingStore::SaveMachineSettings(const char* device) {
    return SaveDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_LOCAL_MACHINE);
}
LONG CSettingStore::LoadUserSettings(const char* device) {
    return LoadDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_CURRENT_USER);
}
LONG CSettingStore::SaveUserSettings(const char* device) {
    return SaveDeviceKey("Quarnel", "WIA", nullptr, "Devices", device, HKEY_CURRENT_USER);
}
