// Each registry test works below HKEY_CURRENT_USER\Software\ImagenhTest in hives of
// its own, and ends with no key handle open.
#ifndef IMAGENH_TEST_REGISTRY_FIXTURE_H
#define IMAGENH_TEST_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leak_check.h"
#include "temporary_hives.h"
#include "win32.h"

constexpr REGSAM kReadWrite = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

class RegistryTest : public ::testing::Test {
  protected:
    void TearDown() override { counts_.Verify(); }

    // Creates (or opens) Software\ImagenhTest\<path> below root.
    HKEY Create(const std::string& path, HKEY root = HKEY_CURRENT_USER,
                REGSAM access = kReadWrite) {
        HKEY key = nullptr;
        std::string full = "Software\\ImagenhTest" + (path.empty() ? "" : "\\" + path);
        EXPECT_EQ(RegCreateKeyExA(root, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << full;
        return key;
    }
    LONG Open(const std::string& path, REGSAM access, HKEY* key, HKEY root = HKEY_CURRENT_USER) {
        std::string full = "Software\\ImagenhTest" + (path.empty() ? "" : "\\" + path);
        return RegOpenKeyExA(root, full.c_str(), 0, access, key);
    }
    // Binary, so that the real platform keeps the bytes exactly as given.
    static LONG SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size()));
    }
    // The names and data of a key's values, in enumeration order.
    static std::vector<std::pair<std::string, std::string>> Values(HKEY key) {
        std::vector<std::pair<std::string, std::string>> values;
        for (DWORD index = 0;; ++index) {
            char name[260];
            DWORD nameLength = sizeof name;
            BYTE data[512];
            DWORD size = sizeof data;
            LONG status =
                RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, data, &size);
            if (status != ERROR_SUCCESS) {
                EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
                break;
            }
            values.emplace_back(name, std::string(reinterpret_cast<char*>(data), size));
        }
        return values;
    }

  private:
    TemporaryHives hives_;
    OpenCountsSnapshot counts_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

#endif
