#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "win32.h"

namespace {

class AssociationsTest : public ColorEnvironmentTest {
protected:
    ENUMTYPEA Criteria(const char* device, DWORD deviceClass = CLASS_SCANNER) {
        ENUMTYPEA criteria = {};
        criteria.dwSize = sizeof criteria;
        criteria.dwVersion = ENUM_TYPE_VERSION;
        criteria.dwFields = ET_DEVICENAME | ET_DEVICECLASS;
        criteria.pDeviceName = device;
        criteria.dwDeviceClass = deviceClass;
        return criteria;
    }

    // Both calls of the protocol: sizing, then listing.
    std::vector<std::string> List(ENUMTYPEA criteria) {
        DWORD size = 0;
        DWORD count = 0;
        EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
        if (count == 0) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
            return {};
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(size, 0xCC);
        DWORD listedCount = 0;
        DWORD used = size;
        EXPECT_TRUE(EnumColorProfilesA(nullptr, &criteria, buffer.data(), &used, &listedCount));
        EXPECT_EQ(used, size);
        EXPECT_EQ(listedCount, count);
        std::vector<std::string> names;
        for (size_t at = 0; at < buffer.size() && buffer[at]; at += names.back().size() + 1)
            names.emplace_back(reinterpret_cast<const char*>(buffer.data() + at));
        EXPECT_EQ(buffer.back(), 0) << "the list ends with an empty name";
        EXPECT_EQ(names.size(), count);
        return names;
    }

    void SetUp() override {
        Install("a.icm", ScannerProfileBytes(1));
        Install("b.icm", ScannerProfileBytes(2));
        Install("c.icm", ScannerProfileBytes(3));
        Install("monitor.icm", RgbProfileBytes(CLASS_MONITOR, 4, 2.2));
    }
};

using Names = std::vector<std::string>;

TEST_F(AssociationsTest, ADeviceWithoutAssociationsListsNothing) { EXPECT_EQ(List(Criteria("Scanner")), Names{}); }

TEST_F(AssociationsTest, ListsInAssociationOrderForThatDeviceOnly) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, ColorPath("a.icm").c_str(), "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Other"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"c.icm", "a.icm"}));
    EXPECT_EQ(List(Criteria("Other")), Names{"b.icm"});
    // Associating again keeps the place.
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"c.icm", "a.icm"}));
}

TEST_F(AssociationsTest, OnlyProfilesOfTheAskedClassAreListed) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "monitor.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), Names{"b.icm"});
    EXPECT_EQ(List(Criteria("Scanner", CLASS_MONITOR)), Names{"monitor.icm"});
}

TEST_F(AssociationsTest, DisassociatingRemovesOneName) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"a.icm", "c.icm"}));
    EXPECT_FALSE(DisassociateColorProfileFromDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "a.icm", "Scanner"));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "c.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), Names{});
}

TEST_F(AssociationsTest, OnlyInstalledProfilesCanBeAssociated) {
    Install("notes.txt", "not a profile");
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "missing.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "notes.txt", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE));
    EXPECT_FALSE(AssociateColorProfileWithDeviceA("remote", "a.icm", "Scanner"));
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", nullptr));
    EXPECT_EQ(List(Criteria("Scanner")), Names{});
}

TEST_F(AssociationsTest, AProfileRemovedAfterAssociationIsNotListed) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    std::filesystem::remove(colorDirectory / "a.icm");
    EXPECT_EQ(List(Criteria("Scanner")), Names{"b.icm"});
}

TEST_F(AssociationsTest, AssociationsLiveInTheMachineHive) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    {
        ScopedEnvironment otherHive{"IMAGENH_MACHINE_HIVE", (scratch.path() / "other.hive").string()};
        EXPECT_EQ(List(Criteria("Scanner")), Names{});
    }
    EXPECT_EQ(List(Criteria("Scanner")), Names{"a.icm"});
}

TEST_F(AssociationsTest, ADamagedHiveGivesTheRegistrysErrorAndStaysAsItWas) {
    std::filesystem::path hive = scratch.WriteFile("damaged.hive", std::string(4096, 'x'));
    ScopedEnvironment damaged{"IMAGENH_MACHINE_HIVE", hive.string()};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REGISTRY_CORRUPT));
    ENUMTYPEA criteria = Criteria("Scanner");
    DWORD size = 0;
    DWORD count = 0;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::filesystem::file_size(hive), 4096u);
}

TEST_F(AssociationsTest, ABufferTooSmallIsLeftAloneAndTheSizeReported) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ENUMTYPEA criteria = Criteria("Scanner");
    BYTE buffer[4] = {1, 2, 3, 4};
    DWORD size = sizeof buffer;
    DWORD count = 0;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, buffer, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 7u); // "a.icm", its zero and the list's
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(AssociationsTest, WithoutADeviceNameTheDirectoryIsListed) {
    Install("notes.txt", "not a profile");
    Install("sub/d.icm", ScannerProfileBytes(5));
    ENUMTYPEA criteria = Criteria(nullptr);
    criteria.dwFields = ET_DEVICECLASS;
    EXPECT_EQ(List(criteria), (Names{"a.icm", "b.icm", "c.icm"}));
    criteria.dwFields = 0;
    EXPECT_EQ(List(criteria), (Names{"a.icm", "b.icm", "c.icm", "monitor.icm"}));
}

TEST_F(AssociationsTest, RefusesWhatItDoesNotServe) {
    ENUMTYPEA criteria = Criteria("Scanner");
    DWORD size = 0;
    DWORD count = 0;
    criteria.dwFields |= ET_MEDIATYPE;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    criteria = Criteria("Scanner");
    criteria.dwVersion = 0x0200;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    criteria = Criteria(nullptr);
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    criteria = Criteria("Scanner");
    EXPECT_FALSE(EnumColorProfilesA("remote", &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

} // namespace
