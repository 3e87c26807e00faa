/*
 * Checks which colour profiles belong to a device name: associating, dissociating and enumerating
 * them through the Windows colour calls. The fixture installs four profiles, and its List helper
 * turns a criteria record into the listed names, holding the sizing call and the listing call
 * against each other. A test usually changes the associations first, then compares the names, in
 * order, or the last error. The associations live in a hive file named by an environment variable,
 * which two tests point at another file for part of their run.
 */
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
    // Fields not set here stay zero, and a test that filters by one must also set its ET_ bit. A
    // null device still leaves ET_DEVICENAME set, so a test that wants the directory listed has to
    // replace dwFields.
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
        // Null buffer and size 0, so the call fails even when there are profiles to list. Only the
        // last error tells the cases apart: ERROR_NO_MORE_FILES for an empty list,
        // ERROR_INSUFFICIENT_BUFFER for one that needs room.
        EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
        if (count == 0) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
            return {};
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // Filled with 0xCC so that an ending zero the call did not write cannot pass for one that
        // was already there.
        std::vector<BYTE> buffer(size, 0xCC);
        DWORD listedCount = 0;
        // A copy, because the call writes its size argument back; size keeps what the first call
        // asked for.
        DWORD used = size;
        EXPECT_TRUE(EnumColorProfilesA(nullptr, &criteria, buffer.data(), &used, &listedCount));
        EXPECT_EQ(used, size);
        EXPECT_EQ(listedCount, count);
        std::vector<std::string> names;
        // Each step skips a name and its zero. For c.icm and a.icm the buffer has 13 bytes and at
        // goes 0, 6, 12, where the empty name that closes the list stops the loop.
        for (size_t at = 0; at < buffer.size() && buffer[at]; at += names.back().size() + 1)
            names.emplace_back(reinterpret_cast<const char*>(buffer.data() + at));
        EXPECT_EQ(buffer.back(), 0) << "the list ends with an empty name";
        EXPECT_EQ(names.size(), count);
        return names;
    }

    void SetUp() override {
        // The number is what sets the three scanner profiles apart; the filter test finds a.icm by
        // model 1. monitor.icm is the one of another class.
        Install("a.icm", ScannerProfileBytes(1));
        Install("b.icm", ScannerProfileBytes(2));
        Install("c.icm", ScannerProfileBytes(3));
        Install("monitor.icm", RgbProfileBytes(CLASS_MONITOR, 4, 2.2));
    }
};

using Names = std::vector<std::string>;

TEST_F(AssociationsTest, ADeviceWithoutAssociationsListsNothing) {
    // An empty result means that List has also seen size 0 and ERROR_NO_MORE_FILES.
    EXPECT_EQ(List(Criteria("Scanner")), Names{});
}

TEST_F(AssociationsTest, ListsInAssociationOrderForThatDeviceOnly) {
    // c.icm goes first so that a list sorted by name would not pass for one in association order.
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    // Given here as ColorPath returns it, yet listed as the bare a.icm.
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, ColorPath("a.icm").c_str(), "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Other"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"c.icm", "a.icm"}));
    EXPECT_EQ(List(Criteria("Other")), Names{"b.icm"});
    // Associating again keeps the place.
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    // A repeat neither adds a second c.icm nor moves it behind a.icm.
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"c.icm", "a.icm"}));
}

// The class names the kind of device the name belongs to, not the profiles' class.
TEST_F(AssociationsTest, EveryProfileOfTheDeviceIsListedWhateverItsClass) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "monitor.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"monitor.icm", "b.icm"}));
    EXPECT_EQ(List(Criteria("Scanner", CLASS_MONITOR)), (Names{"monitor.icm", "b.icm"}));
    // The record still holds a device class, but without its bit the name alone has to be enough.
    ENUMTYPEA byName = Criteria("Scanner");
    byName.dwFields = ET_DEVICENAME;
    EXPECT_EQ(List(byName), (Names{"monitor.icm", "b.icm"}));
}

// ICC headers are big-endian, so the highest byte goes first: i = 0 shifts by 24 and i = 3 by 0,
// which turns 0x47524159 into 47 52 41 59. The bytes are overwritten in place, so the string must
// already reach offset + 4.
void PutBigEndian(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

TEST_F(AssociationsTest, HeaderFieldsFilterTheDevicesProfiles) {
    // "odd.icm" differs from the others in every header field a filter reads.
    std::string odd = ScannerProfileBytes(Signature("ODD1"));
    // Offsets in the ICC header: CMM, connection space, platform, flags, manufacturer, the two
    // halves of the attributes at 56 and 60, rendering intent and creator. The model, at 52, is
    // missing because ScannerProfileBytes has already set it to ODD1.
    const struct {
        size_t offset;
        uint32_t value;
    } fields[] = {{4, Signature("ABCD")},
                  {20, Signature("Lab ")},
                  {40, Signature("MSFT")},
                  {44, 2},
                  {48, Signature("QRNL")},
                  {56, 0},
                  {60, 1},
                  {64, 1},
                  {80, Signature("QRNL")}};
    for (const auto& field : fields)
        PutBigEndian(odd, field.offset, field.value);
    Install("odd.icm", odd);
    std::string grey = ScannerProfileBytes(Signature("GREY"));
    // Offset 16 is the data colour space. The class stays scanner, so grey.icm also turns up under
    // CLASS_SCANNER.
    PutBigEndian(grey, 16, Signature("GRAY"));
    Install("grey.icm", grey);
    for (const char* name : {"odd.icm", "a.icm", "monitor.icm", "grey.icm"})
        AssociateWithDevice(name, "Scanner");

    // The function fills in the field that the bits switch on. A plain function pointer will do
    // because the lambdas capture nothing.
    struct Case {
        DWORD fields;
        void (*set)(ENUMTYPEA&);
        Names expected;
    };
    // The expected names keep the order of association. ET_SIGNATURE finds all four, since acsp
    // marks every ICC profile. The last two cases show that filters must all hold: grey.icm has
    // the model GREY, but asking for it as a monitor finds nothing.
    const Case cases[] = {
        {0, [](ENUMTYPEA&) {}, {"odd.icm", "a.icm", "monitor.icm", "grey.icm"}},
        {ET_CLASS, [](ENUMTYPEA& e) { e.dwClass = CLASS_MONITOR; }, {"monitor.icm"}},
        {ET_CLASS,
         [](ENUMTYPEA& e) { e.dwClass = CLASS_SCANNER; },
         {"odd.icm", "a.icm", "grey.icm"}},
        {ET_DATACOLORSPACE,
         [](ENUMTYPEA& e) { e.dwDataColorSpace = Signature("GRAY"); },
         {"grey.icm"}},
        {ET_CONNECTIONSPACE,
         [](ENUMTYPEA& e) { e.dwConnectionSpace = Signature("Lab "); },
         {"odd.icm"}},
        {ET_SIGNATURE,
         [](ENUMTYPEA& e) { e.dwSignature = Signature("acsp"); },
         {"odd.icm", "a.icm", "monitor.icm", "grey.icm"}},
        {ET_CMMTYPE, [](ENUMTYPEA& e) { e.dwCMMType = Signature("ABCD"); }, {"odd.icm"}},
        {ET_PLATFORM, [](ENUMTYPEA& e) { e.dwPlatform = Signature("MSFT"); }, {"odd.icm"}},
        {ET_PROFILEFLAGS, [](ENUMTYPEA& e) { e.dwProfileFlags = 2; }, {"odd.icm"}},
        {ET_MANUFACTURER, [](ENUMTYPEA& e) { e.dwManufacturer = Signature("QRNL"); }, {"odd.icm"}},
        {ET_MODEL, [](ENUMTYPEA& e) { e.dwModel = 1; }, {"a.icm"}},
        {ET_ATTRIBUTES, [](ENUMTYPEA& e) { e.dwAttributes[1] = 1; }, {"odd.icm"}},
        {ET_RENDERINGINTENT, [](ENUMTYPEA& e) { e.dwRenderingIntent = 1; }, {"odd.icm"}},
        {ET_CREATOR, [](ENUMTYPEA& e) { e.dwCreator = Signature("QRNL"); }, {"odd.icm"}},
        {ET_CLASS | ET_MODEL,
         [](ENUMTYPEA& e) { e.dwClass = CLASS_SCANNER, e.dwModel = Signature("GREY"); },
         {"grey.icm"}},
        {ET_CLASS | ET_MODEL,
         [](ENUMTYPEA& e) { e.dwClass = CLASS_MONITOR, e.dwModel = Signature("GREY"); },
         {}},
    };
    for (const Case& c : cases) {
        ENUMTYPEA criteria = Criteria("Scanner");
        // Added to the bits for device name and class, so that the filter narrows this device's
        // list and does not search the directory.
        criteria.dwFields |= c.fields;
        c.set(criteria);
        EXPECT_EQ(List(criteria), c.expected) << std::hex << c.fields;
    }
}

TEST_F(AssociationsTest, DisassociatingRemovesOneName) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "c.icm", "Scanner"));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(List(Criteria("Scanner")), (Names{"a.icm", "c.icm"}));
    // b.icm is already gone, and a second removal is an error with its own code, not a silent
    // success.
    EXPECT_FALSE(DisassociateColorProfileFromDeviceA(nullptr, "b.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROFILE_NOT_ASSOCIATED_WITH_DEVICE));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "a.icm", "Scanner"));
    EXPECT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "c.icm", "Scanner"));
    // A device that has lost its last profile lists like one that never had any.
    EXPECT_EQ(List(Criteria("Scanner")), Names{});
}

TEST_F(AssociationsTest, OnlyInstalledProfilesCanBeAssociated) {
    // Present in the colour directory but no profile, which gives a different error from a name
    // that is not there at all.
    Install("notes.txt", "not a profile");
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "missing.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "notes.txt", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE));
    // a.icm is installed, so the machine name is what fails here, and the null device in the next
    // call.
    EXPECT_FALSE(AssociateColorProfileWithDeviceA("remote", "a.icm", "Scanner"));
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", nullptr));
    EXPECT_EQ(List(Criteria("Scanner")), Names{});
}

TEST_F(AssociationsTest, AProfileRemovedAfterAssociationIsNotListed) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "b.icm", "Scanner"));
    // Only the file goes; the association is not withdrawn. The listing itself must leave the name
    // out, and out of the count and size too, since List compares both.
    std::filesystem::remove(colorDirectory / "a.icm");
    EXPECT_EQ(List(Criteria("Scanner")), Names{"b.icm"});
}

TEST_F(AssociationsTest, AssociationsLiveInTheMachineHive) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    {
        // In force for this block only. The test writes nothing to other.hive, which reads as
        // having no associations and not as an error; afterwards the first hive still has its own.
        ScopedEnvironment otherHive{"IMAGENH_MACHINE_HIVE",
                                    (scratch.path() / "other.hive").string()};
        EXPECT_EQ(List(Criteria("Scanner")), Names{});
    }
    EXPECT_EQ(List(Criteria("Scanner")), Names{"a.icm"});
}

TEST_F(AssociationsTest, ADamagedHiveGivesTheRegistrysErrorAndStaysAsItWas) {
    std::filesystem::path hive = scratch.WriteFile("damaged.hive", std::string(4096, 'x'));
    ScopedEnvironment damaged{"IMAGENH_MACHINE_HIVE", hive.string()};
    // Cleared so that a code left by an earlier call cannot pass for the one expected.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REGISTRY_CORRUPT));
    ENUMTYPEA criteria = Criteria("Scanner");
    DWORD size = 0;
    DWORD count = 0;
    // Reading reports the damage as writing does; an empty list would have given
    // ERROR_NO_MORE_FILES.
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(count, 0u);
    // The failed association has neither cut the file short nor started a new hive in its place.
    EXPECT_EQ(std::filesystem::file_size(hive), 4096u);
}

TEST_F(AssociationsTest, ABufferTooSmallIsLeftAloneAndTheSizeReported) {
    ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "a.icm", "Scanner"));
    ENUMTYPEA criteria = Criteria("Scanner");
    // Four bytes where seven are needed, with known values so that a partly copied name would show
    // in the first one.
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
    // Expected in neither list below: the search does not go into subfolders.
    Install("sub/d.icm", ScannerProfileBytes(5));
    ENUMTYPEA criteria = Criteria(nullptr);
    // Replaces the bits set by Criteria, because a null name together with ET_DEVICENAME is
    // refused.
    criteria.dwFields = ET_CLASS;
    criteria.dwClass = CLASS_SCANNER;
    EXPECT_EQ(List(criteria), (Names{"a.icm", "b.icm", "c.icm"}));
    // With no filter the default sRGB profile appears too, although SetUp does not install it.
    // notes.txt stays out, as it is no profile.
    criteria.dwFields = 0;
    EXPECT_EQ(List(criteria),
              (Names{"a.icm", "b.icm", "c.icm", "monitor.icm", "sRGB Color Space Profile.icm"}));
}

TEST_F(AssociationsTest, RefusesWhatItDoesNotServe) {
    ENUMTYPEA criteria = Criteria("Scanner");
    DWORD size = 0;
    DWORD count = 0;
    // A filter that cannot be applied is refused, since ignoring it would list more than was asked
    // for. The record is made anew each time so that one refused bit does not carry over to the
    // next.
    for (DWORD field :
         {DWORD(ET_MEDIATYPE), DWORD(ET_DITHERMODE), DWORD(ET_RESOLUTION), 0x00020000u}) {
        criteria = Criteria("Scanner");
        criteria.dwFields |= field;
        EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count)) << field;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << field;
    }
    criteria = Criteria("Scanner");
    criteria.dwFields = ET_DEVICECLASS;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count))
        << "a kind without a device";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // A device link is a class of profile but no kind of device, so the value itself is invalid
    // and the error is not ERROR_NOT_SUPPORTED.
    criteria = Criteria("Scanner", CLASS_LINK);
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count))
        << "no kind of device";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    criteria = Criteria("Scanner");
    criteria.dwVersion = 0x0200;
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // ET_DEVICENAME is still set, so the record promises a name it does not have.
    criteria = Criteria(nullptr);
    EXPECT_FALSE(EnumColorProfilesA(nullptr, &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    criteria = Criteria("Scanner");
    EXPECT_FALSE(EnumColorProfilesA("remote", &criteria, nullptr, &size, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

} // namespace
