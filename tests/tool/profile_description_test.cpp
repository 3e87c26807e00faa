// Profile descriptions as the tool reads them from the colour system's 'desc' element: ICC
// v2's ASCII text and v4's localized Unicode, and elements that do not hold what they say.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "lut_profile_fixtures.h"
#include "tool_runner.h"
#include "win32.h"

namespace {

struct Text {
    const char* language;
    const char* country;
    std::wstring words;
};

// An sRGB display profile of that version whose description holds the texts.
std::string ProfileWithDescription(double version, const std::vector<Text>& texts) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    for (const Text& text : texts)
        cmsMLUsetWide(description, text.language, text.country, text.words.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, &bytes[0], &size);
    cmsCloseProfile(profile);
    return bytes;
}

uint32_t BigEndianAt(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uint8_t(bytes[offset + i]);
    return value;
}

void PutBigEndian(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
}

// Where a tag's element starts in the file.
size_t ElementOffset(const std::string& profile, uint32_t tag) {
    for (uint32_t i = 0; i < BigEndianAt(profile, 128); ++i)
        if (BigEndianAt(profile, 132 + 12 * i) == tag)
            return BigEndianAt(profile, 132 + 12 * i + 4);
    return 0;
}

size_t DescriptionOffset(const std::string& profile) {
    return ElementOffset(profile, 0x64657363); // 'desc'
}

// The profile with 32 bits of a tag's element replaced.
std::string Patched(std::string profile, uint32_t tag, size_t at, uint32_t value) {
    PutBigEndian(profile, ElementOffset(profile, tag) + at, value);
    return profile;
}

// A v4 description whose first record's text lies past the element's end.
std::string RecordPastTheEnd() {
    std::string bytes = ProfileWithDescription(4.3, {{"en", "US", L"Scanner"}});
    PutBigEndian(bytes, DescriptionOffset(bytes) + 16 + 8, 0xfffffff0);
    return bytes;
}

// A v2 description that declares more text than the element holds.
std::string CountPastTheEnd() {
    std::string bytes = ProfileWithDescription(2.1, {{"en", "US", L"Scanner"}});
    PutBigEndian(bytes, DescriptionOffset(bytes) + 8, 0xffffffff);
    return bytes;
}

// A v2 description rewritten in place as a plain textType.
std::string PlainTextDescription() {
    std::string bytes = ProfileWithDescription(2.1, {{"en", "US", L"Flatbed text"}});
    const std::string element = std::string("text") + std::string(4, '\0') + "Flatbed plain";
    bytes.replace(DescriptionOffset(bytes), element.size() + 1, element + '\0');
    return bytes;
}

class ProfileDescriptionTest : public ToolTest {};

TEST_F(ProfileDescriptionTest, TextOfEitherVersionIsShown) {
    const struct {
        const char* name;
        std::string profile;
        const char* shown; // on the Description line; null: the profile is refused
    } cases[] = {
        {"v2", ProfileWithDescription(2.1, {{"en", "US", L"Flatbed 1200"}}), "Flatbed 1200"},
        {"v4", ProfileWithDescription(4.3, {{"en", "US", L"Flatbed 1200"}}), "Flatbed 1200"},
        {"v4, English of the United States first",
         ProfileWithDescription(4.3, {{"de", "DE", L"Flachbett"},
                                      {"en", "GB", L"Flatbed GB"},
                                      {"en", "US", L"Flatbed US"}}),
         "Flatbed US"},
        {"v4, any English next",
         ProfileWithDescription(4.3, {{"de", "DE", L"Flachbett"}, {"en", "GB", L"Flatbed GB"}}),
         "Flatbed GB"},
        {"plain text", PlainTextDescription(), "Flatbed plain"},
        {"v4, else the first",
         ProfileWithDescription(4.3, {{"de", "DE", L"Flachbett"}, {"fr", "FR", L"A plat"}}),
         "Flachbett"},
        {"v4, beyond ASCII",
         ProfileWithDescription(4.3, {{"en", "US", L"Sc\u00e4nner \u65e5\u672c"}}),
         "Sc\xc3\xa4nner \xe6\x97\xa5\xe6\x9c\xac"},
        {"v4, control characters", ProfileWithDescription(4.3, {{"en", "US", L"a\x1b[2Jb"}}),
         "a?[2Jb"},
        // The colour system finds such a description unreadable, and so no valid profile
        // (ADamagedRequiredTagIsNamedWithItsCause).
        {"v4, text past the element", RecordPastTheEnd(), nullptr},
        {"v2, count past the element", CountPastTheEnd(), nullptr},
    };
    for (const auto& c : cases) {
        WriteFile(Path("p.icc"), c.profile);
        ToolResult show = Run({"profiles", "show", "p.icc"});
        if (!c.shown) {
            EXPECT_EQ(show.status, 1) << c.name;
            EXPECT_NE(show.err.find("p.icc: not a usable colour profile"), std::string::npos)
                << c.name << ": " << show.err;
            continue;
        }
        ASSERT_EQ(show.status, 0) << c.name << ": " << show.err;
        EXPECT_NE(show.out.find(std::string("Description:      ") + c.shown + "\n"),
                  std::string::npos)
            << c.name << ": " << show.out;
    }
}

// A profile the colour system finds invalid for a required tag is explained by the tag's
// element: the tag named with its cause when it is there, "missing or cannot be read"
// when the tool sees nothing wrong with what is there.
TEST_F(ProfileDescriptionTest, ADamagedRequiredTagIsNamedWithItsCause) {
    const std::string sound = ProfileWithDescription(4.3, {{"en", "US", L"Scanner"}});
    const uint32_t kWhitePoint = 0x77747074, kRedCurve = 0x72545243, kDescription = 0x64657363;
    const std::string unreadable = "p.icc: not a usable colour profile (its '";
    const struct {
        const char* name;
        std::string profile;
        std::string message;
    } cases[] = {
        {"v4 description, text past the element", RecordPastTheEnd(),
         unreadable + "desc' tag is present but cannot be read: its text runs past the "
                      "element's end)"},
        {"v2 description, text past the element", CountPastTheEnd(),
         unreadable + "desc' tag is present but cannot be read: its text runs past the "
                      "element's end)"},
        {"white point of another type", Patched(sound, kWhitePoint, 0, 0x63757276), // 'curv'
         unreadable + "wtpt' tag is present but cannot be read: it holds type 'curv', which "
                      "such a tag cannot)"},
        {"tone curve of an unknown function", Patched(sound, kRedCurve, 8, 0x00090000),
         "TRC' tag is present but cannot be read: its parametric function type 9 is unknown)"},
        {"description missing", WithoutTag(sound, kDescription),
         "p.icc: not a usable colour profile (a tag that ICC.1 requires for its class is "
         "missing or cannot be read)"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("p.icc"), c.profile);
        // The colour system's own verdict, which the tool explains.
        std::string path = Path("p.icc");
        PROFILE record = {PROFILE_FILENAME, &path[0], DWORD(path.size() + 1)};
        HPROFILE profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(profile, nullptr) << c.name;
        BOOL valid = TRUE;
        EXPECT_FALSE(IsColorProfileValid(profile, &valid)) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_TAG_NOT_FOUND)) << c.name;
        CloseColorProfile(profile);

        ToolResult show = Run({"profiles", "show", "p.icc"});
        EXPECT_EQ(show.status, 1) << c.name;
        EXPECT_NE(show.err.find(c.message), std::string::npos) << c.name << ": " << show.err;
    }
}

} // namespace
