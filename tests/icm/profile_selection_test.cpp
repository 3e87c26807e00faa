/*
 * Checks how the object chooses profile files and opens them. GetDeviceProfile yields the
 * destination from the device association or falls back to the default, FindProfileByModel
 * searches the colour directory for the source, and SelectProfiles joins the two. The tests set
 * DeviceName and the "Tintwell" setting directly instead of going through Initialize. Output paths
 * start with a known text, so each test can tell a path that was written from one left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "icm_test.h"
#include "platform_leg.h"
#include "win32.h"

namespace {

// An output that still holds this text was not touched, which differs from one that was set to an
// empty string.
constexpr const char* kUnchanged = "unchanged";

// An output buffer of MAX_PATH characters that is marked as untouched from the start.
struct PathBuffer {
    PathBuffer() { std::strcpy(text, kUnchanged); }
    char text[MAX_PATH];
    std::string str() const { return text; }
};

class ProfileSelectionTest : public IcmTest {
  protected:
    std::string Default() const { return ColorPath("sRGB Color Space Profile.icm"); }
    // The default device matches the "Scanner" that tests copy into DeviceName; an association
    // under another name is not found.
    void Associate(const char* profile, const char* device = "Scanner") {
        AssociateWithDevice(profile, device);
    }
};

TEST_F(ProfileSelectionTest, DefaultProfileIsTheSrgbFileInTheColourDirectory) {
    PathBuffer path;
    EXPECT_EQ(object->GetDefaultProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), Default());
}

// The enumeration asks for the profiles of the scanner named "Scanner": the class says
// what kind of device it is, so a monitor-class profile associated with it counts.
TEST_F(ProfileSelectionTest, DeviceProfileIsTheFirstProfileAssociatedWithTheScanner) {
    WINE_DIFFERS("EnumColorProfilesA lists every profile of the colour directory, whatever the "
                 "device name and class asked for");
    Install("one.icm", ScannerProfileBytes(1));
    Install("two.icm", ScannerProfileBytes(2));
    Install("monitor.icm", RgbProfileBytes(CLASS_MONITOR, 3, 2.2));
    lstrcpyA(object->DeviceName, "Scanner");
    PathBuffer path;

    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), Default()) << "no associated profile";

    Associate("two.icm", "Other Scanner");
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), Default()) << "associated with another device only";

    Associate("monitor.icm");
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), ColorPath("monitor.icm")) << "one, of the monitor class";

    Associate("two.icm");
    Associate("one.icm");
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), ColorPath("monitor.icm")) << "several: the first associated";

    // Once the monitor profile is gone, two.icm follows because it was associated before one.icm,
    // although its name sorts later.
    ASSERT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "monitor.icm", "Scanner"));
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), ColorPath("two.icm")) << "the next in association order";

    lstrcpyA(object->DeviceName, "");
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_OK);
    EXPECT_EQ(path.str(), Default()) << "another device";
}

// Fails allocation N = 1, 2, ... until the call no longer fails for memory; returns
// whether some N reached the list buffer.
template <typename Call> bool FailsForMemoryOnce(Call call) {
    bool reached = false;
    // Early values of n may hit allocations whose failure is reported differently, so they do not
    // count. If the list were the third allocation, n = 3 would set reached and a normal result at
    // n = 4 would end the loop with true.
    for (uint64_t n = 1; n < 50; ++n) {
        ImagenhTestFailAllocation(n);
        bool noMemory = call();
        // Disarming the hook at once keeps a failure that was not used up from striking the next
        // round or the test itself.
        ImagenhTestFailAllocation(0);
        reached = reached || noMemory;
        if (reached && !noMemory)
            return true;
    }
    // No n from 1 to 49 gave a memory failure followed by another result, so the caller's
    // expectation fails.
    return false;
}

TEST_F(ProfileSelectionTest, NoMemoryForTheListLeavesThePath) {
    REQUIRE_STAND_IN_HOOKS();
    Install("one.icm", ScannerProfileBytes(1));
    // The new object has an empty DeviceName, so the profile is associated with the empty name to
    // be found.
    Associate("one.icm", "");
    EXPECT_TRUE(FailsForMemoryOnce([&] {
        PathBuffer path;
        LONG result = object->GetDeviceProfile(path.text);
        // Only a failure of the list itself promises an untouched path; rounds that end with
        // another result are not checked.
        if (result == COLORMATCH_NO_MEMORY) {
            EXPECT_EQ(path.str(), kUnchanged);
        }
        return result == COLORMATCH_NO_MEMORY;
    }));
}

TEST_F(ProfileSelectionTest, SearchSkipsDirectoriesAndFilesThatAreNoProfiles) {
    // Both directories hold a profile that would match, so a search going down into them would
    // find one. The second also has a name that looks like a profile file.
    Install("sub/match.icm", ScannerProfileBytes(Model("Q5NV")));
    Install("folder.icm/match.icm", ScannerProfileBytes(Model("Q5NV")));
    Install("notes.txt", "text");
    // The first 200 bytes still contain the whole 128-byte ICC header, so a search that trusted
    // the header's model alone would accept this file.
    Install("broken.icm", ScannerProfileBytes(Model("Q5NV")).substr(0, 200));
    Install("other.icm", ScannerProfileBytes(Model("XXXX")));
    PathBuffer path;
    // The result is 0 when nothing matches, and the path is then left as it was; a match gives 1.
    EXPECT_EQ(object->FindProfileByModel(Model("Q5NV"), path.text), 0);
    EXPECT_EQ(path.str(), kUnchanged);
    EXPECT_EQ(object->FindProfileByModel(Model("XXXX"), path.text), 1);
    EXPECT_EQ(path.str(), ColorPath("other.icm"));
}

TEST_F(ProfileSelectionTest, FirstMatchInSearchOrderWinsWhateverItsClass) {
    Install("b_second.icm", ScannerProfileBytes(Model("Q5NV")));
    Install("a_first.icm", RgbProfileBytes(CLASS_MONITOR, Model("Q5NV"), 2.2));
    // The expected winner is read from a search of the same directory, because the order of
    // entries depends on the file system and need not be alphabetical.
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((colorDirectory.string() + "\\*.icm").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::string first = entry.cFileName;
    FindClose(search);
    PathBuffer path;
    EXPECT_EQ(object->FindProfileByModel(Model("Q5NV"), path.text), 1);
    EXPECT_EQ(path.str(), ColorPath(first));
}

TEST_F(ProfileSelectionTest, EveryOutcomeOfSelectProfiles) {
    Install("device.icm", ScannerProfileBytes(7));
    Associate("device.icm");
    Install("source.icm", ScannerProfileBytes(Model("Q5NV")));
    lstrcpyA(object->DeviceName, "Scanner");
    struct Case {
        LONG mode;
        LONG method;
        DWORD model; // of the profile the object looks for
        LONG result;
        bool destination;
        bool source;
    };
    const LONG kMode = COLORMATCH_MODE_DEVICE, kMethod = COLORMATCH_METHOD_MODEL_SIGNATURE;
    // The destination is settled first, so a wrong method or a model that no file has still leaves
    // its path filled in while the source stays untouched. A missing source counts as unsupported,
    // not as a missing profile. Modes 0 and 1 report no profile, and other modes than the device
    // mode are refused, in each case before either path is written.
    const Case cases[] = {
        {-1, kMethod, Model("Q5NV"), COLORMATCH_UNSUPPORTED, false, false},
        {0, kMethod, Model("Q5NV"), COLORMATCH_NO_PROFILE, false, false},
        {1, kMethod, Model("Q5NV"), COLORMATCH_NO_PROFILE, false, false},
        {2, kMethod, Model("Q5NV"), COLORMATCH_UNSUPPORTED, false, false},
        {4, kMethod, Model("Q5NV"), COLORMATCH_UNSUPPORTED, false, false},
        {kMode, 1, Model("Q5NV"), COLORMATCH_UNSUPPORTED, true, false},
        {kMode, kMethod, Model("NONE"), COLORMATCH_UNSUPPORTED, true, false},
        {kMode, kMethod, Model("Q5NV"), COLORMATCH_OK, true, true},
    };
    for (const Case& c : cases) {
        DWORD model = c.model;
        // The setting holds the signature's bytes in reverse.
        BYTE reversed[4];
        for (int i = 0; i < 4; ++i)
            reversed[i] = reinterpret_cast<BYTE*>(&model)[3 - i];
        // The object is shared by all the cases, so each one has to replace the model left by the
        // case before.
        object->Settings.SetBinary("Tintwell", reversed, 4, SETTING_BINARY);
        PathBuffer source, destination;
        EXPECT_EQ(object->SelectProfiles(c.mode, c.method, source.text, destination.text), c.result)
            << c.mode << "/" << c.method;
        EXPECT_EQ(destination.str(), c.destination ? ColorPath("device.icm") : kUnchanged)
            << c.mode << "/" << c.method;
        EXPECT_EQ(source.str(), c.source ? ColorPath("source.icm") : kUnchanged)
            << c.mode << "/" << c.method;
    }
}

// SelectProfiles does not pass the memory error of GetDeviceProfile on: it reports that there is
// no profile and writes neither path.
TEST_F(ProfileSelectionTest, AFailedDeviceProfileLookupGivesNoProfile) {
    REQUIRE_STAND_IN_HOOKS();
    Install("device.icm", ScannerProfileBytes(7));
    Associate("device.icm", "");
    EXPECT_TRUE(FailsForMemoryOnce([&] {
        PathBuffer source, destination;
        LONG result =
            object->SelectProfiles(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE,
                                   source.text, destination.text);
        if (result == COLORMATCH_NO_PROFILE) {
            EXPECT_EQ(source.str(), kUnchanged);
            EXPECT_EQ(destination.str(), kUnchanged);
        }
        return result == COLORMATCH_NO_PROFILE;
    }));
}

TEST_F(ProfileSelectionTest, OpenProfileByNameUsesPathsAsGivenAndBareNamesInTheDirectory) {
    STAND_IN_ONLY("a drive letter names a folder of the working directory on the stand-in's host");
    Install("bare.icm", SrgbProfileBytes());
    scratch.WriteFile("C:/drive.icm", SrgbProfileBytes());
    scratch.WriteFile("relative/inner.icm", SrgbProfileBytes());
    std::filesystem::path previous = std::filesystem::current_path();
    // Names with a folder or a drive are resolved from the working directory, so it has to be the
    // scratch directory here. It belongs to the whole process and is put back below, before later
    // tests run.
    std::filesystem::current_path(scratch.path());
    // Only the first name is bare and looked up in the colour directory; a backslash or a drive
    // makes the other two count as paths.
    for (const char* name : {"bare.icm", "C:\\drive.icm", "relative\\inner.icm"}) {
        HPROFILE profile = object->OpenProfileByName(name);
        EXPECT_NE(profile, nullptr) << name;
        CloseColorProfile(profile);
    }
    EXPECT_EQ(object->OpenProfileByName("inner.icm"), nullptr) << "not in the colour directory";
    std::filesystem::current_path(previous);
    HPROFILE full = object->OpenProfileByName(ColorPath("bare.icm").c_str());
    EXPECT_NE(full, nullptr);
    CloseColorProfile(full);
}

TEST_F(ProfileSelectionTest, OpenProfileByNameGivesNullForWhatCannotBeUsed) {
    WINE_DIFFERS("IsColorProfileValid accepts a profile without tags");
    std::string tagless = SrgbProfileBytes();
    // Bytes 128 to 131 of an ICC profile hold the number of tags. Zeroing them leaves an intact
    // header with no tags behind it.
    std::memset(&tagless[128], 0, 4);
    Install("tagless.icm", tagless);
    Install("text.icm", std::string(300, 'x'));
    EXPECT_EQ(object->OpenProfileByName(nullptr), nullptr);
    EXPECT_EQ(object->OpenProfileByName("missing.icm"), nullptr);
    EXPECT_EQ(object->OpenProfileByName("text.icm"), nullptr);
    EXPECT_EQ(object->OpenProfileByName("tagless.icm"), nullptr)
        << "rejected by IsColorProfileValid";
    EXPECT_EQ(object->OpenProfileByName(std::string(300, 'n').c_str()), nullptr)
        << "joined path too long";
}

// A colour directory whose joined paths exceed MAX_PATH - 1 characters: they are
// refused, never cut.
TEST_F(ProfileSelectionTest, PathsThatWouldNotFitAreRefused) {
    STAND_IN_ONLY("the colour directory is moved with IMAGENH_COLOR_DIR");
    // 245 characters: the search pattern fits, the profiles' full paths do not.
    std::string relative;
    // Each round adds 41 characters, so the loop ends at 240 or less when it runs, and the last
    // folder name fills the rest up to 245.
    while ((scratch.path() / relative).string().size() < 200)
        relative += std::string(40, 'd') + "/";
    relative += std::string(245 - (scratch.path() / relative).string().size(), 'e');
    std::filesystem::path deep = scratch.path() / relative;
    ASSERT_EQ(deep.string().size(), 245u);
    scratch.WriteFile(relative + "/sRGB Color Space Profile.icm", SrgbProfileBytes());
    scratch.WriteFile(relative + "/source-profile-long-name.icm",
                      ScannerProfileBytes(Model("Q5NV")));
    ScopedEnvironment longDirectory{"IMAGENH_COLOR_DIR", deep.string()};
    PathBuffer path;
    // With the separator and the 28 characters of the file name the path would have 245 + 1 + 28 =
    // 274 characters, above the 259 that MAX_PATH leaves. The default lookup then empties its
    // output, while the model search below leaves its own untouched.
    EXPECT_EQ(object->GetDefaultProfile(path.text), COLORMATCH_NO_PROFILE);
    EXPECT_EQ(path.str(), "");
    // No profile is associated here, so the lookup falls back to the default and fails for the
    // same reason.
    EXPECT_EQ(object->GetDeviceProfile(path.text), COLORMATCH_NO_PROFILE);
    PathBuffer source;
    EXPECT_EQ(object->FindProfileByModel(Model("Q5NV"), source.text), 0);
    EXPECT_EQ(source.str(), kUnchanged);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_NO_PROFILE);
}

} // namespace
