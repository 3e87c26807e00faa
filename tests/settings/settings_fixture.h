// Settings tests run in hives of their own, with a store, and end with nothing open.
#ifndef IMAGENH_TEST_SETTINGS_FIXTURE_H
#define IMAGENH_TEST_SETTINGS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "leak_check.h"
#include "settings/setting_store.h"
#include "temporary_hives.h"

constexpr REGSAM kReadWrite = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr const char* kDeviceKeys = "Software\\Quarnel\\WIA\\1.2\\Devices";

struct RawValue {
    std::string name;
    DWORD type;
    std::string data;
    bool operator==(const RawValue& other) const {
        return name == other.name && type == other.type && data == other.data;
    }
};
using RawValues = std::vector<RawValue>;

inline std::ostream& operator<<(std::ostream& out, const RawValue& value) {
    return out << value.name << ":" << value.type << ":" << testing::PrintToString(value.data);
}

// The registry keeps a zero after a REG_SZ text written without one, as Windows does, and
// Wine enumerates values in name order; the tests compare values without that zero, and
// under Wine sorted.
inline RawValues Comparable(RawValues values) {
    for (RawValue& value : values)
        if (value.type == REG_SZ && !value.data.empty() && value.data.back() == '\0')
            value.data.pop_back();
#ifdef _WIN32
    std::sort(values.begin(), values.end(),
              [](const RawValue& a, const RawValue& b) { return a.name < b.name; });
#endif
    return values;
}

inline std::vector<std::string> Comparable(std::vector<std::string> contents) {
    for (std::string& entry : contents)
        if (entry.find("/2/") != std::string::npos && !entry.empty() && entry.back() == '\0')
            entry.pop_back();
#ifdef _WIN32
    std::sort(contents.begin(), contents.end());
#endif
    return contents;
}

class SettingsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        store_.reset();
        counts_.Verify();
    }
    CSettingStore& store() { return *store_; }

    // Creates the key at path below root and gives it exactly these values.
    static void WriteKey(HKEY root, const std::string& path, const RawValues& values) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, kReadWrite, nullptr, &key, nullptr),
            ERROR_SUCCESS)
            << path;
        for (const RawValue& value : values)
            ASSERT_EQ(RegSetValueExA(key, value.name.c_str(), 0, value.type,
                                     reinterpret_cast<const BYTE*>(value.data.data()),
                                     static_cast<DWORD>(value.data.size())),
                      ERROR_SUCCESS)
                << value.name;
        RegCloseKey(key);
    }
    // The values of the key at path, in enumeration order.
    static RawValues ReadKey(HKEY root, const std::string& path) {
        RawValues values;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        for (DWORD index = 0; key; ++index) {
            char name[260];
            DWORD nameLength = sizeof name, type = 0;
            BYTE data[1024];
            DWORD size = sizeof data;
            if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) !=
                ERROR_SUCCESS)
                break;
            values.push_back({name, type, std::string(reinterpret_cast<char*>(data), size)});
        }
        RegCloseKey(key);
        return values;
    }
    static bool KeyExists(HKEY root, const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // name, kind and data of every value in the store, in store order.
    std::vector<std::string> Contents() {
        std::vector<std::string> contents;
        for (LONG i = 0; i < store().GetCount(); ++i) {
            CSettingValue* value = store().GetAt(i);
            std::string data =
                value->GetData()
                    ? std::string(reinterpret_cast<char*>(value->GetData()), value->GetSize())
                    : "<null>";
            contents.push_back(std::string(value->GetName()) + "/" +
                               std::to_string(value->GetKind()) + "/" + data);
        }
        return contents;
    }

  private:
    TemporaryHives hives_;
    OpenCountsSnapshot counts_;
    std::unique_ptr<CSettingStore> store_ = std::make_unique<CSettingStore>();
};

#endif
