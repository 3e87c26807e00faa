/*
 * Reads a scanner profile's tag table by hand from its bytes and checks that the profile element
 * calls agree with it. The fixture keeps those bytes and opens a file installed from them, so each
 * expected count, tag, offset and size comes from the bytes and not from the calls under test. The
 * tests go from the list of tags to the data of one element, then to refused calls and to entries
 * that share their data.
 */
#include <gtest/gtest.h>

#include <string>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "win32.h"

namespace {

// Builds the value from the most significant byte down: 00 00 02 0C gives 2 * 256 + 12 = 524. The
// cast to uint8_t matters because a plain char of 0x80 or more may be negative and would set the
// upper bits. Four bytes must remain at `offset`, as nothing checks the length here.
uint32_t BigEndianAt(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uint8_t(bytes[offset + i]);
    return value;
}

// The element of `tag` as the file's own tag table places it.
std::string ElementInFile(const std::string& profile, uint32_t tag) {
    for (uint32_t i = 0; i < BigEndianAt(profile, 128); ++i) {
        // The count stands right after the 128-byte header, and entries of 12 bytes follow from
        // 132: tag, offset, size. The entry for i = 2 begins at 132 + 24 = 156.
        size_t entry = 132 + 12 * size_t(i);
        if (BigEndianAt(profile, entry) == tag)
            return profile.substr(BigEndianAt(profile, entry + 4), BigEndianAt(profile, entry + 8));
    }
    // A tag that is absent gives an empty string, so a caller has to check for that before
    // comparing.
    return "";
}

class ProfileElementsTest : public ColorEnvironmentTest {
  protected:
    void SetUp() override {
        ColorEnvironmentTest::SetUp();
        bytes = ScannerProfileBytes(Signature("Q5NV"));
        Install("scanner.icm", bytes);
        char name[] = "scanner.icm";
        // sizeof counts the terminator too: 11 characters and the null make 12.
        PROFILE record = {PROFILE_FILENAME, name, sizeof name};
        profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(profile, nullptr);
    }
    void TearDown() override {
        // The profile is closed before the base fixture takes its environment down. The handle is
        // still null here if SetUp failed to open the file.
        CloseColorProfile(profile);
        ColorEnvironmentTest::TearDown();
    }

    std::string bytes;
    HPROFILE profile = nullptr;
};

TEST_F(ProfileElementsTest, CountAndTagsAreTheTagTablesEntries) {
    DWORD count = 0;
    ASSERT_TRUE(GetCountColorProfileElements(profile, &count));
    EXPECT_EQ(count, BigEndianAt(bytes, 128));
    // The API counts elements from 1 and the file's table from 0, hence index - 1: index 2 is the
    // entry at 144.
    for (DWORD index = 1; index <= count; ++index) {
        TAGTYPE tag = 0;
        ASSERT_TRUE(GetColorProfileElementTag(profile, index, &tag)) << index;
        EXPECT_EQ(tag, BigEndianAt(bytes, 132 + 12 * (index - 1))) << index;
    }
    TAGTYPE tag = 0;
    // The nearest indices outside the range on either side, 0 and count + 1, must both be refused.
    for (DWORD index : {DWORD(0), count + 1}) {
        EXPECT_FALSE(GetColorProfileElementTag(profile, index, &tag)) << index;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << index;
    }
    EXPECT_FALSE(GetCountColorProfileElements(profile, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetCountColorProfileElements(nullptr, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ProfileElementsTest, ElementComesAsTheFileHoldsIt) {
    const std::string expected = ElementInFile(bytes, Signature("desc"));
    ASSERT_FALSE(expected.empty());
    DWORD size = 0;
    // Starts as TRUE so that the check below shows the call wrote FALSE. Asking with no buffer and
    // a size of 0 fails, but still reports the size needed.
    BOOL reference = TRUE;
    EXPECT_FALSE(GetColorProfileElement(profile, Signature("desc"), 0, &size, nullptr, &reference));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_EQ(size, expected.size());
    EXPECT_FALSE(reference);

    std::string whole(size, '\0');
    ASSERT_TRUE(
        GetColorProfileElement(profile, Signature("desc"), 0, &size, &whole[0], &reference));
    EXPECT_EQ(whole, expected);

    // From an offset, at most the bytes asked for and no more than the element has.
    struct Case {
        DWORD offset, asked, copied;
    };
    // An offset equal to the size is still allowed and copies nothing. Two bytes before the end, a
    // request for 8 gives 2.
    for (const Case& c : {Case{4, 4, 4}, Case{size - 2, 8, 2}, Case{size, 8, 0}}) {
        std::string part(c.asked, '\0');
        // Goes in as the room in the buffer and comes back as the bytes copied.
        DWORD got = c.asked;
        ASSERT_TRUE(GetColorProfileElement(profile, Signature("desc"), c.offset, &got, &part[0],
                                           &reference))
            << c.offset;
        EXPECT_EQ(got, c.copied) << c.offset;
        EXPECT_EQ(part.substr(0, got), expected.substr(c.offset, c.copied)) << c.offset;
    }
}

TEST_F(ProfileElementsTest, RefusalsSayWhy) {
    char buffer[16];
    DWORD size = sizeof buffer;
    BOOL reference = FALSE;
    struct Case {
        HPROFILE handle;
        uint32_t tag;
        DWORD offset;
        bool withReference;
        DWORD error;
    };
    // One past this size is the first offset refused, since the size itself is accepted as an
    // empty read.
    const DWORD descSize = DWORD(ElementInFile(bytes, Signature("desc")).size());
    const Case cases[] = {
        {profile, Signature("gamt"), 0, true, ERROR_TAG_NOT_FOUND},
        {profile, Signature("desc"), descSize + 1, true, ERROR_INVALID_PARAMETER},
        {profile, Signature("desc"), 0, false, ERROR_INVALID_PARAMETER},
        {nullptr, Signature("desc"), 0, true, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an error left by the case before cannot pass for this
        // one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetColorProfileElement(c.handle, c.tag, c.offset, &size, buffer,
                                            c.withReference ? &reference : nullptr));
        EXPECT_EQ(GetLastError(), c.error) << c.offset;
    }
}

TEST_F(ProfileElementsTest, EveryEntryTellsWhetherItsDataIsShared) {
    const uint32_t count = BigEndianAt(bytes, 128);
    bool anyShared = false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 132 + 12 * size_t(i);
        bool shared = false;
        // An entry is shared when another entry has the same data offset; k != i keeps it from
        // matching itself.
        for (uint32_t k = 0; k < count; ++k)
            shared |= k != i &&
                      BigEndianAt(bytes, 132 + 12 * size_t(k) + 4) == BigEndianAt(bytes, entry + 4);
        anyShared |= shared;
        DWORD size = 0;
        // Starts as the opposite of what is expected, so a call that leaves it alone fails the
        // check. The result of the call is not looked at, as a query without a buffer is made only
        // for the size and this flag.
        BOOL reference = !shared;
        GetColorProfileElement(profile, BigEndianAt(bytes, entry), 0, &size, nullptr, &reference);
        EXPECT_EQ(size, BigEndianAt(bytes, entry + 8)) << i;
        EXPECT_EQ(bool(reference), shared) << i;
    }
    // The fixture's three tone curves are one curve, stored once.
    EXPECT_TRUE(anyShared);
}

} // namespace
