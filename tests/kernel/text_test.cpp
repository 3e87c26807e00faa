/*
 * Checks the Windows string calls for length, copying and formatting against fixed inputs and
 * exact results. Where a buffer is first filled with 'x', an 'x' left past the terminator shows
 * that the call wrote no further.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform_leg.h"
#include "win32.h"

namespace {

TEST(Text, LengthAndCopy) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(lstrcpyA(buffer, "abc"), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
}

TEST(Text, BoundedCopyCutsToFit) {
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    // The limit of 4 counts the terminator: "abc" and its zero take bytes 0 to 3, so byte 4 keeps
    // its 'x'.
    EXPECT_EQ(lstrcpynA(buffer, "abcdefgh", 4), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(lstrcpynA(buffer, "ab", 6), buffer);
    EXPECT_STREQ(buffer, "ab");
}

TEST(Text, FormatsWindowsConversions) {
    char buffer[64];
    EXPECT_EQ(wsprintfA(buffer, "%s\\%s", "dir", "name.icm"), 12);
    EXPECT_STREQ(buffer, "dir\\name.icm");
    LONG negative = -5;
    DWORD big = 0xFFFFFFFFu;
    EXPECT_GT(wsprintfA(buffer, "%ld %lu %lx %d%% %c", negative, big, big, 7, 'z'), 0);
    EXPECT_STREQ(buffer, "-5 4294967295 ffffffff 7% z");
}

TEST(Text, FormattingStopsAtTheWindowsLimit) {
    STAND_IN_ONLY("output stays within the documented 1024-byte buffer; Windows writes 1024 "
                  "characters and the terminator");
    std::string longText(3000, 'a');
    char buffer[2048];
    std::memset(buffer, 'x', sizeof buffer);
    // 1023 characters and the zero fill bytes 0 to 1023, which makes byte 1024 the first that must
    // stay untouched.
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(std::strlen(buffer), 1023u);
    EXPECT_EQ(buffer[1024], 'x');
}

} // namespace
