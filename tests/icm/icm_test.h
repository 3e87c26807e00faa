// A colour-matching object in a test's own colour directory and hives, with the
// device's settings written where Initialize reads them.
#ifndef IMAGENH_TEST_ICM_TEST_H
#define IMAGENH_TEST_ICM_TEST_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "color_environment.h"
#include "icm/icm_function.h"
#include "profile_fixtures.h"
#include "settings/product_version.h"

struct DeviceSetting {
    const char* name;
    std::string bytes;
    LONG kind;
};

class IcmTest : public ColorEnvironmentTest {
  protected:
    void SetUp() override {
        CICMFunction* created = nullptr;
        ASSERT_EQ(CreateICMObj(&created), 1);
        ASSERT_NE(created, nullptr);
        object = static_cast<CS_ICMFunction*>(created);
    }
    void TearDown() override {
        DeleteICMObj(object);
        ColorEnvironmentTest::TearDown();
    }

    // The machine-wide device key exists only where an installer made it: the test
    // makes it, then saves the settings into it as the library would.
    static void SaveDevice(const char* device, std::initializer_list<DeviceSetting> settings) {
        char version[PRODUCT_VERSION_SIZE] = "";
        ReadProductVersion(version);
        std::string path =
            std::string("Software\\Quarnel\\WIA\\") + version + "\\Devices\\" + device;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        CSettingStore store;
        for (const DeviceSetting& setting : settings)
            store.SetBinary(setting.name, setting.bytes.data(),
                            static_cast<LONG>(setting.bytes.size()), setting.kind);
        ASSERT_GE(store.SaveMachineSettings(device), 0) << device;
    }

    static DWORD Model(const char (&text)[5]) { return Signature(text); }

    CS_ICMFunction* object = nullptr;
};

#endif
