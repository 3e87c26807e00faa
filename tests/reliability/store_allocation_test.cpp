// Every load and save of the setting store with each library heap allocation failing in
// turn. A load passes over the value it could not hold and keeps the others in order; a
// save writes the whole store or leaves the key as it was; neither touches what it only
// reads, and nothing stays open. (LoadMachineSettings is swept with the settings tests.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "settings/setting_store.h"
#include "temporary_hives.h"
#include "win32.h"

namespace {

using Entries = std::vector<std::string>;

// The device operations below get no version or a null one and fill it in themselves. The "1.2"
// here must match what they use, or the checks would read a different key from the one being
// loaded or saved.
const char* const kDeviceKey = "Software\\Quarnel\\WIA\\1.2\\Devices\\Sweep";
const char* const kPlainKey = "Software\\Quarnel\\WIA\\Plain";

// Name, type and data of every value of a key, in enumeration order; empty when missing.
Entries KeyEntries(HKEY root, const char* path) {
    Entries entries;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    // Any failure ends the list, not just the end of the values: a name over 259 characters or
    // data over 512 bytes would cut it short, so the test values must stay small.
    for (DWORD index = 0;; ++index) {
        char name[260];
        BYTE data[512];
        // The call overwrites both sizes with what it returned, so they are set afresh in each
        // round.
        DWORD nameLength = sizeof name, type = 0, size = sizeof data;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS)
            break;
        // The data is taken by its size, so zeros inside it count. "Gain" becomes "Gain/4/" and
        // its four raw bytes, 4 being REG_DWORD.
        entries.push_back(std::string(name) + "/" + std::to_string(type) + "/" +
                          std::string(reinterpret_cast<char*>(data), size));
    }
    RegCloseKey(key);
    return entries;
}

// Same form as KeyEntries, but the middle part is the store's kind rather than the registry type.
// Compare these lists with each other; against a key's list only the counts are used.
Entries StoreEntries(CSettingStore& store) {
    Entries entries;
    for (LONG i = 0; i < store.GetCount(); ++i) {
        CSettingValue* value = store.GetAt(i);
        EXPECT_NE(value, nullptr) << "null entry at " << i;
        if (!value)
            return entries;
        entries.push_back(std::string(value->GetName()) + "/" + std::to_string(value->GetKind()) +
                          "/" +
                          std::string(reinterpret_cast<char*>(value->GetData()), value->GetSize()));
    }
    return entries;
}

// Walks whole once, so order matters and a repeated entry needs a match of its own. With whole {a,
// b, c}, part {a, c} passes: a matches at 0, b is skipped, c matches at 2. Part {c, a} fails,
// because the walk is past the end when it looks for a.
bool InOrderSubset(const Entries& part, const Entries& whole) {
    size_t k = 0;
    for (const std::string& entry : part) {
        while (k < whole.size() && whole[k] != entry)
            ++k;
        // At the end no match was found; otherwise the step moves past the matched entry so that
        // it is not used twice.
        if (k++ == whole.size())
            return false;
    }
    return true;
}

// Creates the key or opens the existing one, and overwrites the values it names. Others already
// there stay, which is why RestoreKey deletes first.
void WriteValues(HKEY root, const char* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0,
                              KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD number = 0x01020304;
    const struct {
        const char* name;
        DWORD type;
        const void* data;
        // For texts this includes the closing zero: "QS-4800" is 7 characters and 8 bytes. The
        // literal of "Many" supplies its last zero itself, which makes 5.
        DWORD size;
    } values[] = {{"ProductId", REG_SZ, "QS-4800", 8},
                  {"Tintwell", REG_SZ, "QSC1", 5},
                  {"Gain", REG_DWORD, &number, 4},
                  {"Curve", REG_BINARY, "\0\x10\x20\xff", 4},
                  {"Empty", REG_BINARY, "", 0},
                  {"Short", REG_BINARY, "\x01\x02", 2},
                  {"Many", 7 /* REG_MULTI_SZ */, "a\0b\0", 5}};
    for (const auto& value : values)
        ASSERT_EQ(RegSetValueExA(key, value.name, 0, value.type,
                                 static_cast<const BYTE*>(value.data), value.size),
                  ERROR_SUCCESS);
    RegCloseKey(key);
}

// Five entries against the seven of WriteValues, with three names in common but other data. A
// completed save therefore changes the key, and an entry left over from before a load is not found
// in the complete list.
void FillStore(CSettingStore& store) {
    store.SetString("ProductId", "QS-9600", SETTING_STRING);
    store.SetString("Tintwell", "QSC2", SETTING_STRING);
    const LONG number = 77;
    const short small = -3;
    store.SetBinary("Gain", &number, sizeof number, SETTING_LONG);
    store.SetBinary("Offset", &small, sizeof small, SETTING_SHORT);
    store.SetBinary("Table", "\x05\x06\x07", 3, SETTING_BINARY);
}

// Back to the values WriteValues gives, for the next attempt.
void RestoreKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, path, 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // These two come only from FillStore. The shared names keep their places when rewritten and
    // the missing ones are added behind them, which gives back the original order that the
    // comparison with keyBefore relies on.
    for (const char* added : {"Offset", "Table"})
        RegDeleteValueA(key, added);
    RegCloseKey(key);
    WriteValues(root, path);
}

// The root and key say where run reads or writes, so the test can inspect the key by itself,
// without the store.
struct Operation {
    const char* name;
    HKEY root;
    const char* key;
    // Chooses the promise to check: a load must leave the key alone, a save must leave the store
    // alone.
    bool saves;
    std::function<LONG(CSettingStore&)> run;
};

const Operation kOperations[] = {
    {"LoadKey", HKEY_CURRENT_USER, kPlainKey, false,
     [](CSettingStore& s) { return s.LoadKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER); }},
    {"SaveKey", HKEY_CURRENT_USER, kPlainKey, true,
     [](CSettingStore& s) { return s.SaveKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER); }},
    {"LoadDeviceKey", HKEY_LOCAL_MACHINE, kDeviceKey, false,
     [](CSettingStore& s) {
         return s.LoadDeviceKey("Quarnel", "WIA", nullptr, "Devices", "Sweep", HKEY_LOCAL_MACHINE);
     }},
    {"SaveDeviceKey", HKEY_CURRENT_USER, kDeviceKey, true,
     [](CSettingStore& s) {
         return s.SaveDeviceKey("Quarnel", "WIA", nullptr, "Devices", "Sweep", HKEY_CURRENT_USER);
     }},
    {"LoadUserSettings", HKEY_CURRENT_USER, kDeviceKey, false,
     [](CSettingStore& s) { return s.LoadUserSettings("Sweep"); }},
    {"SaveMachineSettings", HKEY_LOCAL_MACHINE, kDeviceKey, true,
     [](CSettingStore& s) { return s.SaveMachineSettings("Sweep"); }},
    {"SaveUserSettings", HKEY_CURRENT_USER, kDeviceKey, true,
     [](CSettingStore& s) { return s.SaveUserSettings("Sweep"); }},
};

class StoreAllocationFailures : public ::testing::Test {
  protected:
    TemporaryHives hives_;
};

TEST_F(StoreAllocationFailures, EveryLoadAndSaveKeepsItsPromiseAtEachAllocation) {
    REQUIRE_STAND_IN_HOOKS();
    // Done before the warm-up, which has to find its device key.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (const char* path : {kDeviceKey, kPlainKey})
            WriteValues(root, path);
    {
        CSettingStore warmUp; // reads the product version once, as the first operation would
        ASSERT_EQ(warmUp.LoadMachineSettings("Sweep"), 0);
    }
    uint64_t total = 0;
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const Entries keyBefore = KeyEntries(operation.root, operation.key);
        // KeyEntries also returns an empty list for a key it cannot open; without this check, two
        // missing keys would compare as equal.
        ASSERT_FALSE(keyBefore.empty());
        Entries complete;
        // A load without failures gives the yardstick for the sweep; it must bring in all the
        // key's values, whatever their type.
        if (!operation.saves) {
            CSettingStore reference;
            ASSERT_EQ(operation.run(reference), 0);
            complete = StoreEntries(reference);
            ASSERT_EQ(complete.size(), keyBefore.size());
        }
        const uint64_t points = SweepAllocations([&](uint64_t n) {
            CSettingStore store;
            // Filled before failing begins, so that only the operation itself meets the failing
            // allocation.
            FillStore(store);
            const Entries storeBefore = StoreEntries(store);
            FailingAllocation failing(n);
            const LONG result = operation.run(store);
            const bool reached = failing.Stop();
            // Both sides are read after Stop, so the reading cannot run into the failure.
            const Entries keyAfter = KeyEntries(operation.root, operation.key);
            const Entries storeAfter = StoreEntries(store);
            // Expected to be 0 even when an allocation failed, so the result does not tell a
            // partial load or an abandoned save; only the contents do.
            EXPECT_EQ(result, 0);
            if (!operation.saves) {
                EXPECT_EQ(keyAfter, keyBefore);
                if (reached)
                    EXPECT_TRUE(InOrderSubset(storeAfter, complete));
                else
                    EXPECT_EQ(storeAfter, complete);
                return reached;
            }
            // A save writes the whole store, or leaves the key as it was.
            EXPECT_EQ(storeAfter, storeBefore);
            // A changed key must hold the store's five values instead of the former seven, and is
            // then put back, since the next attempt compares with keyBefore again. An unchanged
            // key is accepted only when the failure was reached.
            if (keyAfter != keyBefore) {
                EXPECT_EQ(keyAfter.size(), storeBefore.size());
                RestoreKey(operation.root, operation.key);
            } else {
                EXPECT_TRUE(reached) << "a save that met no failure left the key alone";
            }
            return reached;
        });
        ReportFigure(std::string(operation.name) + " allocation points", points);
        total += points;
    }
    ReportFigure("store allocation points failed in all", total);
}

} // namespace
