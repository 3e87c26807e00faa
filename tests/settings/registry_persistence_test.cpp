/*
 * Runs the store's load and save operations against real key trees and checks three things: the
 * result code, the last registry status, and the values on both sides. WriteKey lays out a key,
 * the store loads or saves it, and ReadKey or Contents shows the outcome. Most expected and actual
 * lists pass through Comparable before they are compared. The result code tells which level of the
 * path failed, while the status keeps the registry's own error, so the two are checked separately.
 */
#include <string>

#include "platform_leg.h"
#include "settings_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The path is relative to a root, so the same text serves HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER.
std::string Device(const std::string& device) {
    return std::string(kDeviceKeys) + "\\" + device;
}

TEST_F(SettingsTest, MissingDeviceKeyLoadsNothing) {
    // A value left from before shows that a load empties the store even when it then fails to open
    // the key.
    store().SetString("stale", "x", SETTING_STRING);
    EXPECT_EQ(store().LoadMachineSettings("Scanner"), -3); // not even Quarnel exists
    EXPECT_EQ(store().GetCount(), 0);
    EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_FILE_NOT_FOUND);

    // Now all levels but the device's own exist, so the code moves from -3 to -7 while the status
    // stays the same.
    WriteKey(HKEY_LOCAL_MACHINE, kDeviceKeys, {});
    store().SetString("stale", "x", SETTING_STRING);
    EXPECT_EQ(store().LoadMachineSettings("Scanner"), -7);
    EXPECT_EQ(store().GetCount(), 0);
    EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SettingsTest, EmptyKeyLoadsAnEmptyStore) {
    WriteKey(HKEY_LOCAL_MACHINE, Device("Scanner"), {});
    EXPECT_EQ(store().LoadMachineSettings("Scanner"), 0);
    EXPECT_EQ(store().GetCount(), 0);
    // The status of the enumeration that found no further value remains, so a load that returned 0
    // does not leave ERROR_SUCCESS here.
    EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_NO_MORE_ITEMS);
}

// Each operation, with only the levels before the failing one present, under
// HKEY_LOCAL_MACHINE (where nothing is created).
TEST_F(SettingsTest, ResultCodeNamesTheFirstLevelThatFailed) {
    // Listed in path order; the operations with four levels use only the first four names.
    const char* names[] = {"Software", "ImagenhTest", "L2", "L3", "L4", "L5"};
    struct Operation {
        const char* label;
        int levels;
        // Indexed like names: codes[2] is expected when L2 is the first level absent, which is -4
        // for LoadKey and -2 for SaveKey.
        std::vector<LONG> codes; // for "Software" failing, then each level
        LONG (*run)(CSettingStore&, HKEY);
    } operations[] = {
        {"LoadKey",
         4,
         {-6, -5, -4, -3},
         [](CSettingStore& s, HKEY root) { return s.LoadKey("ImagenhTest", "L2", "L3", root); }},
        {"SaveKey",
         4,
         {-4, -3, -2, -1},
         [](CSettingStore& s, HKEY root) { return s.SaveKey("ImagenhTest", "L2", "L3", root); }},
        {"LoadDeviceKey",
         6,
         {-2, -3, -4, -5, -6, -7},
         [](CSettingStore& s, HKEY root) {
             return s.LoadDeviceKey("ImagenhTest", "L2", "L3", "L4", "L5", root);
         }},
        {"SaveDeviceKey",
         6,
         {-2, -3, -4, -5, -6, -7},
         [](CSettingStore& s, HKEY root) {
             return s.SaveDeviceKey("ImagenhTest", "L2", "L3", "L4", "L5", root);
         }},
    };
    for (const Operation& operation : operations) {
        // A failed load leaves the store empty, but a failed save must leave its one value in
        // place; the label's first letter tells which count to expect below.
        bool saving = operation.label[0] == 'S';
        // No "Software" below this root, on any platform.
        store().SetString("kept", "x", SETTING_STRING);
        EXPECT_EQ(operation.run(store(), HKEY_CLASSES_ROOT), operation.codes[0]) << operation.label;
        EXPECT_NE(store().GetLastRegistryStatus(), ERROR_SUCCESS);
        std::string path = "Software";
        // Starts at 1 because "Software" exists under this root. Each round runs with
        // names[missing] absent, then creates that level so the next round fails one deeper. For
        // SaveDeviceKey with missing at 3, Software\ImagenhTest\L2 exists, L3 does not, and the
        // result is -5.
        for (int missing = 1; missing < operation.levels; ++missing) {
            store().RemoveAll();
            store().SetString("kept", "x", SETTING_STRING);
            EXPECT_EQ(operation.run(store(), HKEY_LOCAL_MACHINE), operation.codes[missing])
                << operation.label << " with level " << missing << " missing";
            EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(store().GetCount(), saving ? 1 : 0) << operation.label;
            // A failed save must not have created the absent level; otherwise the next round would
            // test the wrong one.
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path + "\\" + names[missing]));
            path += std::string("\\") + names[missing];
            WriteKey(HKEY_LOCAL_MACHINE, path, {});
        }
        EXPECT_EQ(operation.run(store(), HKEY_LOCAL_MACHINE), 0) << operation.label;
        // The next operation again needs a tree that ends at "Software".
        DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\ImagenhTest");
        store().RemoveAll();
    }
}

// Loading folds the registry types into four kinds, 0 to 3, and saving writes one type per kind,
// so the way back does not restore each original type.
TEST_F(SettingsTest, TypesMapToKindsAndBack) {
    const std::string dword("\x01\x02\x03\x04", 4);
    WriteKey(HKEY_LOCAL_MACHINE, Device("Types"),
             {{"none", REG_NONE, "xyz"},
              {"text", REG_SZ, std::string("abc\0", 4)},
              {"expand", REG_EXPAND_SZ, std::string("%P%\0", 4)},
              {"binary", REG_BINARY, std::string("\0\1\2", 3)},
              {"qword", REG_QWORD, std::string(8, '\7')},
              {"dword", REG_DWORD, dword},
              {"big", REG_DWORD_BIG_ENDIAN, dword},
              {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
              {"empty", REG_BINARY, ""}});
    ASSERT_EQ(store().LoadMachineSettings("Types"), 0);
    // Each entry reads name/kind/data. The qword value is missing because the load passes over
    // that type, and "big" keeps its bytes in the stored order, unswapped.
    EXPECT_EQ(Comparable(Contents()),
              Comparable(Strings{
                  "none/0/xyz", std::string("text/2/abc\0", 11), std::string("expand/3/%P%\0", 13),
                  std::string("binary/3/\0\1\2", 12), "dword/1/" + dword, "big/1/" + dword,
                  std::string("multi/3/a\0b\0\0", 13), "empty/3/"}));
    CSettingValue* empty = store().Find("empty");
    // A value of size 0 still has a buffer, with a zero byte in it, so its data can be read as an
    // empty text.
    ASSERT_NE(empty->GetData(), nullptr);
    EXPECT_EQ(empty->GetData()[0], 0);
    EXPECT_EQ(store().Find("text")->GetData()[4], 0); // the added zero byte

    ASSERT_EQ(store().SaveMachineSettings("Types"), 0);
    // "expand" and "multi" return as REG_BINARY and "big" as REG_DWORD. "qword" is gone from the
    // key altogether, since a save replaces all values and the store never held it.
    EXPECT_EQ(Comparable(ReadKey(HKEY_LOCAL_MACHINE, Device("Types"))),
              Comparable(RawValues{{"none", REG_NONE, "xyz"},
                                   {"text", REG_SZ, std::string("abc\0", 4)},
                                   {"expand", REG_BINARY, std::string("%P%\0", 4)},
                                   {"binary", REG_BINARY, std::string("\0\1\2", 3)},
                                   {"dword", REG_DWORD, dword},
                                   {"big", REG_DWORD, dword},
                                   {"multi", REG_BINARY, std::string("a\0b\0\0", 5)},
                                   {"empty", REG_BINARY, ""}}));
}

TEST_F(SettingsTest, SavedKeyHoldsExactlyTheStoresValues) {
    // "Keep" is in both the key and the store and must take the new data; old1 and old2 are only
    // in the key and must disappear.
    WriteKey(HKEY_LOCAL_MACHINE, Device("Scanner"),
             {{"old1", REG_SZ, "1"}, {"Keep", REG_SZ, "old"}, {"old2", REG_DWORD, "2222"}});
    WriteKey(HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\Plain",
             {{"old", REG_SZ, "1"}, {"older", REG_SZ, "2"}});
    store().SetString("Keep", "new", SETTING_STRING);
    int32_t number = 7;
    store().SetBinary("Number", &number, 4, SETTING_LONG);
    // A SETTING_SHORT has no registry type of its own and is written as REG_NONE with its two
    // bytes.
    store().SetBinary("Flag", "\1\0", 2, SETTING_SHORT);
    const RawValues expected{{"Keep", REG_SZ, "new"},
                             {"Number", REG_DWORD, std::string("\7\0\0\0", 4)},
                             {"Flag", REG_NONE, std::string("\1\0", 2)}};
    EXPECT_EQ(store().SaveMachineSettings("Scanner"), 0);
    EXPECT_EQ(Comparable(ReadKey(HKEY_LOCAL_MACHINE, Device("Scanner"))), Comparable(expected));
    EXPECT_EQ(store().SaveKey("Quarnel", "WIA", "Plain", HKEY_LOCAL_MACHINE), 0);
    EXPECT_EQ(Comparable(ReadKey(HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\Plain")),
              Comparable(expected));
    EXPECT_EQ(store().GetLastRegistryStatus(), 0); // a successful save leaves it alone
}

TEST_F(SettingsTest, SaveUserSettingsCreatesTheWholePath) {
    store().SetString("Mode", "abc", SETTING_STRING);
    EXPECT_EQ(store().SaveUserSettings("Fresh"), 0);
    EXPECT_EQ(Comparable(ReadKey(HKEY_CURRENT_USER, Device("Fresh"))),
              Comparable(RawValues{{"Mode", REG_SZ, "abc"}}));
    std::string parent = "Software";
    // The class of a key is read by enumerating its parent, so each step opens the parent, looks
    // for the level among its children and then moves one level down.
    for (const char* level : {"Quarnel", "WIA", "1.2", "Devices", "Fresh"}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // Stays as it is when the level is not found, so a missing key and a wrong class both fail
        // the comparison.
        std::string keyClass = "<none>";
        for (DWORD index = 0;; ++index) {
            char name[256], childClass[64];
            // Set anew for each child, because RegEnumKeyExA overwrites both with the lengths it
            // returned, and a short name would leave too little room for the next.
            DWORD nameLength = sizeof name, classLength = sizeof childClass;
            if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, childClass, &classLength,
                              nullptr) != ERROR_SUCCESS)
                break;
            if (std::string(name) == level)
                keyClass = childClass;
        }
        EXPECT_EQ(keyClass, "option") << level;
        RegCloseKey(key);
        parent += std::string("\\") + level;
    }
    // Emptied first, so the values compared below can only have come from the registry.
    store().RemoveAll();
    EXPECT_EQ(store().LoadUserSettings("Fresh"), 0);
    EXPECT_EQ(Comparable(Contents()), Comparable(Strings{"Mode/2/abc"}));
}

TEST_F(SettingsTest, KeysAreCreatedOnlyBelowTheCurrentUser) {
    WriteKey(HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA", {});
    WriteKey(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA", {});
    store().SetString("v", "1", SETTING_STRING);
    // -1 stands for the last level of SaveKey, the only one absent here.
    EXPECT_EQ(store().SaveKey("Quarnel", "WIA", "Missing", HKEY_LOCAL_MACHINE), -1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\Missing"));
    // -5 stands for the version level: Software, Quarnel and WIA are there, but 1.2 is not.
    EXPECT_EQ(store().SaveMachineSettings("Scanner"), -5);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Quarnel\\WIA\\1.2"));
    EXPECT_EQ(store().SaveKey("Quarnel", "WIA", "Missing", HKEY_CURRENT_USER), 0);
    EXPECT_EQ(Comparable(ReadKey(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\Missing")),
              Comparable(RawValues{{"v", REG_SZ, "1"}}));
}

// Registry value names ignore case, so the second write lands on the first: what remains is the
// number 2, not the text "first".
TEST_F(SettingsTest, NamesDifferingInCaseAreOneRegistryValue) {
    store().SetString("Gamma", "first", SETTING_STRING);
    store().SetBinary("gamma", "\2\0\0\0", 4, SETTING_LONG);
    EXPECT_EQ(store().SaveUserSettings("Case"), 0);
    RawValues saved = ReadKey(HKEY_CURRENT_USER, Device("Case"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(saved[0].data, std::string("\2\0\0\0", 4));
    EXPECT_EQ(store().LoadUserSettings("Case"), 0);
    EXPECT_EQ(store().GetCount(), 1);
}

TEST_F(SettingsTest, LongValueNameEndsTheLoadThere) {
    // The expectation needs enumeration in the order of creation. Sorted by name, "after" would
    // come ahead of the long name and be loaded too.
    WINE_DIFFERS("Wine enumerates values in name order");
    WriteKey(
        HKEY_LOCAL_MACHINE, Device("Long"),
        {{"before", REG_SZ, "1"}, {std::string(300, 'n'), REG_SZ, "2"}, {"after", REG_SZ, "3"}});
    // The load returns 0 although it stopped at the 300 character name and never reached "after";
    // only the status tells that the store is incomplete.
    EXPECT_EQ(store().LoadMachineSettings("Long"), 0);
    EXPECT_EQ(Comparable(Contents()), Comparable(Strings{"before/2/1"}));
    EXPECT_EQ(store().GetLastRegistryStatus(), ERROR_MORE_DATA);
}

// Fails the first allocation of a load, then the second, and so on, until a load needs fewer
// allocations than the number set to fail. A load that makes 6 would end the loop in round 7.
TEST_F(SettingsTest, ExhaustedHeapDuringLoadLeavesAConsistentStore) {
    REQUIRE_STAND_IN_HOOKS();
    WriteKey(HKEY_LOCAL_MACHINE, Device("Heap"),
             {{"a", REG_SZ, "1"}, {"b", REG_BINARY, "22"}, {"c", REG_DWORD, "3333"}});
    ASSERT_EQ(store().LoadMachineSettings("Heap"), 0); // the version is read by now
    for (uint64_t failing = 1;; ++failing) {
        uint64_t before = ImagenhTestAllocationCount();
        ImagenhTestFailAllocation(failing);
        LONG result = store().LoadMachineSettings("Heap");
        // Switched off before the checks, whose own allocations must not fail.
        ImagenhTestFailAllocation(0);
        // A load that ran out of memory still returns 0; the lost values show only in the count,
        // which stays below 3.
        EXPECT_EQ(result, 0) << failing;
        for (LONG i = 0; i < store().GetCount(); ++i)
            ASSERT_NE(store().GetAt(i), nullptr);
        if (ImagenhTestAllocationCount() - before < failing) {
            EXPECT_EQ(store().GetCount(), 3); // no allocation failed this time
            break;
        }
        EXPECT_LT(store().GetCount(), 3) << failing;
    }
}

} // namespace
