// A save whose registry calls fail says so: it stops at the first failed delete, write,
// flush or close, returns the code of the key it writes, and leaves the store's last
// registry status at that call's status. Where the registry keeps the key's writes
// together (the stand-in) the key keeps its old values.
#include <iostream>

#include "other_user.h"
#include "platform_leg.h"
#include "settings/product_version.h"
#include "settings_fixture.h"
#include "test_hooks.h"

namespace {

struct SaveCase {
    const char* name;
    HKEY root;
    const char* path;
    LONG keyCode; // what a failed open of the written key gives
    LONG (*save)(CSettingStore&);
};

void PrintTo(const SaveCase& save, std::ostream* out) {
    *out << save.name;
}

const SaveCase kSaves[] = {
    {"SaveKeyUser", HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\Plain", -1,
     [](CSettingStore& s) { return s.SaveKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER); }},
    {"SaveKeyMachine", HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\Plain", -1,
     [](CSettingStore& s) { return s.SaveKey("Quarnel", "WIA", "Plain", HKEY_LOCAL_MACHINE); }},
    {"SaveDeviceKey", HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\9.9\\Devices\\Pad", -7,
     [](CSettingStore& s) {
         return s.SaveDeviceKey("Quarnel", "WIA", "9.9", "Devices", "Pad", HKEY_CURRENT_USER);
     }},
    {"SaveMachineSettings", HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\1.2\\Devices\\Scanner", -7,
     [](CSettingStore& s) { return s.SaveMachineSettings("Scanner"); }},
    {"SaveUserSettings", HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\1.2\\Devices\\Scanner", -7,
     [](CSettingStore& s) { return s.SaveUserSettings("Scanner"); }},
};

const RawValues kOldValues = {{"Old1", REG_BINARY, "one"},
                              {"Old2", REG_DWORD, std::string("\x02\0\0\0", 4)},
                              {"Old3", REG_SZ, std::string("three", 6)}};

class FailedSaveTest : public SettingsTest, public ::testing::WithParamInterface<SaveCase> {
  protected:
    void FillNewValues() {
        store().SetString("New1", "one", SETTING_STRING);
        LONG number = 7;
        store().SetBinary("New2", &number, sizeof number, SETTING_LONG);
        store().SetBinary("New3", "\x01\x02", 2, SETTING_BINARY);
        store().SetBinary("New4", "", 0, SETTING_SHORT);
    }
};

// Each registry write of the save fails in turn, until the save needs no more.
TEST_P(FailedSaveTest, EachFailedWriteIsReportedAndTheKeyKeepsItsValues) {
    REQUIRE_STAND_IN_HOOKS();
    const SaveCase& save = GetParam();
    WriteKey(save.root, save.path, kOldValues);
    FillNewValues();
    const std::vector<std::string> stored = Contents();
    int failed = 0;
    for (uint64_t n = 1;; ++n) {
        ImagenhTestFailRegistryWrite(n);
        LONG result = save.save(store());
        ImagenhTestFailRegistryWrite(0);
        if (result == 0)
            break;
        ++failed;
        EXPECT_EQ(result, save.keyCode) << "write " << n;
        EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_REGISTRY_IO_FAILED) << "write " << n;
        EXPECT_EQ(ReadKey(save.root, save.path), kOldValues) << "write " << n;
        EXPECT_EQ(Contents(), stored) << "write " << n;
        if (HasFailure() || n > 20)
            break;
    }
    // Three deletes, four writes, and the flush or the close that commits.
    EXPECT_EQ(failed, 8);
    EXPECT_EQ(Comparable(ReadKey(save.root, save.path)),
              (RawValues{{"New1", REG_SZ, "one"},
                         {"New2", REG_DWORD, std::string("\x07\0\0\0", 4)},
                         {"New3", REG_BINARY, "\x01\x02"},
                         {"New4", REG_NONE, ""}}));
    std::cout << "[ figures  ] " << save.name
              << ": saves with a failed write: 8, reported as failed: " << failed << std::endl;
}

// A save onto a profile that has none of the keys: whatever write fails, the device key
// is not left behind, and the failure is reported.
TEST_F(SettingsTest, EachFailedWriteOfAFirstSaveIsReportedAndLeavesNoKey) {
    REQUIRE_STAND_IN_HOOKS();
    const std::string path = std::string(kDeviceKeys) + "\\Fresh";
    store().SetString("Mode", "abc", SETTING_STRING);
    int failed = 0;
    for (uint64_t n = 1;; ++n) {
        ImagenhTestFailRegistryWrite(n);
        LONG result = store().SaveUserSettings("Fresh");
        ImagenhTestFailRegistryWrite(0);
        if (result == 0)
            break;
        ++failed;
        EXPECT_LE(result, -2) << "write " << n;
        EXPECT_GE(result, -7) << "write " << n;
        EXPECT_NE(store().GetLastRegistryStatus(), ERROR_SUCCESS) << "write " << n;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path)) << "write " << n;
        if (HasFailure() || n > 20)
            break;
        DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quarnel"); // a fresh profile again
    }
    // Four keys made and their commit, then the device key made, its value written and
    // their commit.
    EXPECT_EQ(failed, 8);
    EXPECT_EQ(Comparable(ReadKey(HKEY_CURRENT_USER, path)), (RawValues{{"Mode", REG_SZ, "abc"}}));
}

INSTANTIATE_TEST_SUITE_P(Saves, FailedSaveTest, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

// A name longer than the library's buffer cannot be named to delete it: that value
// stays, the others are replaced, and the save succeeds.
TEST_F(SettingsTest, ValueWithANameTooLongToDeleteIsPassedOver) {
    const std::string path = "Software\\Quarnel\\WIA\\Plain";
    const std::string longName(300, 'n');
    WriteKey(
        HKEY_CURRENT_USER, path,
        {{"Before", REG_BINARY, "1"}, {longName, REG_BINARY, "2"}, {"After", REG_BINARY, "3"}});
    store().SetBinary("New", "4", 1, SETTING_BINARY);
    EXPECT_EQ(store().SaveKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const char* gone : {"Before", "After"})
        EXPECT_EQ(RegQueryValueExA(key, gone, nullptr, nullptr, nullptr, nullptr),
                  ERROR_FILE_NOT_FOUND)
            << gone;
    for (const std::string& kept : {longName, std::string("New")})
        EXPECT_EQ(RegQueryValueExA(key, kept.c_str(), nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS)
            << kept.size();
    RegCloseKey(key);
}

#ifndef _WIN32
// A hive that this user may read but not write.
TEST_F(SettingsTest, SaveIntoAHiveThisUserCannotWriteFailsAndChangesNothing) {
    const std::string path = std::string(kDeviceKeys) + "\\Scanner";
    WriteKey(HKEY_LOCAL_MACHINE, path, kOldValues);
    // The other user may not be able to read the library's file for its version (a build
    // folder below a private home), so the version is read here, kept for the child.
    ASSERT_EQ(store().LoadMachineSettings("Scanner"), 0);
    ASSERT_NE(g_ProductVersion[0], '\0');
    int result = -1;
    {
        ReadOnlyTree readOnly(
            std::filesystem::path(std::getenv("IMAGENH_MACHINE_HIVE")).parent_path());
        result = RunAsOtherUser([] {
            CSettingStore store;
            store.SetString("New", "value", SETTING_STRING);
            if (store.SaveMachineSettings("Scanner") != -7)
                return 1;
            return store.GetLastRegistryStatus() == ERROR_ACCESS_DENIED ? 0 : 2;
        });
    }
    EXPECT_EQ(result, 0) << "1: the save did not fail with the key's code, 2: wrong status";
    EXPECT_EQ(ReadKey(HKEY_LOCAL_MACHINE, path), kOldValues);
}
#endif

} // namespace
