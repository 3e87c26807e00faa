/*
 * Tests CSettingValue by itself: how it keeps a name, a kind and a block of bytes, and how it
 * orders itself against another value or raw data. Stored bytes are followed by one extra zero
 * that GetSize leaves out, and Bytes reads it along with them. Numbers compare by difference and
 * texts by -1, 0 or 1; a first argument of 1 reverses the sign. Compare and CompareData take their
 * operands in opposite order, which is easy to mix up when changing either.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "leak_check.h"
#include "settings/setting_value.h"

namespace {

// Reads one byte beyond GetSize to show the ending zero, so the value must have data.
std::string Bytes(CSettingValue& value) {
    return std::string(reinterpret_cast<const char*>(value.GetData()), value.GetSize() + 1);
}

TEST(SettingValue, StringConstructionCopiesNameAndText) {
    OpenCountsSnapshot counts;
    {
        // The inner block destroys the value before the counts are checked, and the name is a
        // writable array so that it can be altered after construction.
        char name[] = "Mode";
        CSettingValue value(name, "abc", SETTING_STRING);
        name[0] = 'X';
        EXPECT_STREQ(value.GetName(), "Mode");
        EXPECT_EQ(value.GetSize(), 3);
        EXPECT_EQ(value.GetKind(), SETTING_STRING);
        EXPECT_EQ(Bytes(value), std::string("abc\0", 4));
    }
    counts.Verify();
}

TEST(SettingValue, BinaryOfTextAndItsZeroEndsInTwoZeros) {
    // The size of 4 already takes in the zero of the literal, and the value adds its own, which
    // makes five bytes.
    CSettingValue value("n", "abc", 4, SETTING_BINARY);
    EXPECT_EQ(value.GetSize(), 4);
    EXPECT_EQ(Bytes(value), std::string("abc\0\0", 5));
}

TEST(SettingValue, SetBinaryEdgeCases) {
    CSettingValue value("n", "old", SETTING_STRING);
    // A negative size counts as 0, but the pointer is not null, so a buffer with just the ending
    // zero remains.
    EXPECT_EQ(value.SetBinary("xyz", -5, SETTING_LONG), 0);
    ASSERT_NE(value.GetData(), nullptr);
    EXPECT_EQ(value.GetSize(), 0);
    EXPECT_EQ(value.GetData()[0], 0);
    EXPECT_EQ(value.GetKind(), SETTING_LONG);

    // A null pointer drops the buffer whatever the size says, while the kind is still changed.
    EXPECT_EQ(value.SetBinary(nullptr, 10, SETTING_BINARY), 0);
    EXPECT_EQ(value.GetData(), nullptr);
    EXPECT_EQ(value.GetSize(), 0);
    EXPECT_EQ(value.GetKind(), SETTING_BINARY);

    const BYTE bytes[] = {1, 0, 2};
    // The result is the number of bytes stored; the zero in the middle does not cut them short,
    // and kind 77 is kept as given.
    EXPECT_EQ(value.SetBinary(bytes, 3, 77), 3);
    EXPECT_EQ(Bytes(value), std::string("\1\0\2\0", 4));
    EXPECT_EQ(value.GetKind(), 77);
}

TEST(SettingValue, SetStringEdgeCases) {
    CSettingValue value("n", "abc", SETTING_STRING);
    EXPECT_EQ(value.SetString("", SETTING_STRING), 0);
    ASSERT_NE(value.GetData(), nullptr);
    EXPECT_EQ(value.GetData()[0], 0);
    // Null text leaves no data at all, whereas the empty text above leaves a buffer holding its
    // zero.
    EXPECT_EQ(value.SetString(nullptr, SETTING_SHORT), 0);
    EXPECT_EQ(value.GetData(), nullptr);
    EXPECT_EQ(value.GetSize(), 0);
    EXPECT_EQ(value.GetKind(), SETTING_SHORT);
    EXPECT_EQ(value.SetString("hello", SETTING_BINARY), 5);
    EXPECT_EQ(Bytes(value), std::string("hello\0", 6));
}

TEST(SettingValue, SetNameReplacesTheCopy) {
    CSettingValue value("old", "x", SETTING_STRING);
    // A result of 0 also comes back when memory runs out, so the name has to be read to know
    // whether it changed.
    EXPECT_EQ(value.SetName("a longer new name"), 0);
    EXPECT_STREQ(value.GetName(), "a longer new name");
}

TEST(SettingValue, CompareOrdersKindsOtherMinusThis) {
    CSettingValue shortValue("a", "\1\0", 2, SETTING_SHORT);
    CSettingValue binary("b", "zzzz", 4, SETTING_BINARY);
    // Different kinds are ordered by kind number alone, without looking at the data.
    EXPECT_EQ(shortValue.Compare(0, &binary), 3);
    EXPECT_EQ(shortValue.Compare(1, &binary), -3);
    EXPECT_EQ(binary.Compare(0, &shortValue), -3);
}

TEST(SettingValue, CompareOfEqualKinds) {
    int16_t minusOne = -1, one = 1;
    CSettingValue a("a", &minusOne, 2, SETTING_SHORT);
    CSettingValue b("b", &one, 2, SETTING_SHORT);
    // Within one kind the order is this minus other, the reverse of the rule for kinds: -1 - 1
    // gives -2.
    EXPECT_EQ(a.Compare(0, &b), -2);
    EXPECT_EQ(a.Compare(1, &b), 2);

    int32_t low = INT32_MIN, high = 1;
    CSettingValue l("l", &low, 4, SETTING_LONG);
    CSettingValue h("h", &high, 4, SETTING_LONG);
    EXPECT_EQ(l.Compare(0, &h), INT32_MAX); // wraps

    CSettingValue x("x", "abcd", 4, SETTING_BINARY);
    CSettingValue y("y", "wxyz", 4, SETTING_BINARY);
    CSettingValue z("z", "wx", 2, SETTING_BINARY);
    // Binary values compare by size only: equal sizes give 0 despite different bytes, and 4
    // against 2 gives 2.
    EXPECT_EQ(x.Compare(0, &y), 0);
    EXPECT_EQ(x.Compare(0, &z), 2);
}

TEST(SettingValue, TextOrder) {
    // The order is that of self against other. Bytes count as unsigned, so 0x80 (128) comes after
    // 'z' (122), and 'A' (65) before 'a' (97).
    struct Case {
        const char* self;
        const char* other;
        LONG order;
    } cases[] = {
        {"abc", "abd", -1}, {"b", "a", 1},     {"", "a", -1},    {"Abc", "abc", -1},
        {"abc", "abc", 0},  {"ab", "abc", -1}, {"\x80", "z", 1},
    };
    for (const Case& c : cases) {
        CSettingValue self("s", c.self, SETTING_STRING);
        CSettingValue other("o", c.other, SETTING_STRING);
        EXPECT_EQ(self.Compare(0, &other), c.order) << c.self << " vs " << c.other;
        EXPECT_EQ(self.Compare(1, &other), -c.order) << c.self << " vs " << c.other;
        EXPECT_EQ(self.CompareData(0, c.other), -c.order) << c.self << " vs " << c.other;
    }
}

TEST(SettingValue, CompareDataIsGivenMinusThis) {
    int16_t five = 5, seven = 7;
    CSettingValue value("n", &five, 2, SETTING_SHORT);
    // The stored 5 is taken from the given 7, which makes 2; below, 3 - 10 makes -7.
    EXPECT_EQ(value.CompareData(0, &seven), 2);
    EXPECT_EQ(value.CompareData(1, &seven), -2);

    int32_t ten = 10, three = 3;
    CSettingValue number("n", &ten, 4, SETTING_LONG);
    EXPECT_EQ(number.CompareData(0, &three), -7);

    CSettingValue binary("b", "abc", 3, SETTING_BINARY);
    // The call passes no length, and for binary data the result is 0 even for a null pointer.
    EXPECT_EQ(binary.CompareData(0, "zzz"), 0);
    EXPECT_EQ(binary.CompareData(1, nullptr), 0);
}

TEST(SettingValue, ShortOrMissingDataReadsAsZeroAndEmptyText) {
    const BYTE oneByte[] = {0x05};
    CSettingValue shortValue("s", oneByte, 1, SETTING_SHORT); // high byte missing
    CSettingValue missing("m", static_cast<const void*>(nullptr), 0, SETTING_SHORT);
    EXPECT_EQ(shortValue.Compare(0, &missing), 5);

    // The low byte comes first and absent high bytes count as zero, so 02 01 reads as 0x0102.
    CSettingValue longValue("l", "\x02\x01", 2, SETTING_LONG);
    CSettingValue noLong("n", static_cast<const void*>(nullptr), 0, SETTING_LONG);
    EXPECT_EQ(longValue.Compare(0, &noLong), 0x0102);

    // Null text compares like the empty text, although it has no buffer.
    CSettingValue noText("t", static_cast<const char*>(nullptr), SETTING_STRING);
    CSettingValue empty("e", "", SETTING_STRING);
    CSettingValue a("a", "a", SETTING_STRING);
    EXPECT_EQ(noText.Compare(0, &empty), 0);
    EXPECT_EQ(noText.Compare(0, &a), -1);
    EXPECT_EQ(noText.CompareData(0, "a"), 1);
}

TEST(SettingValue, ExhaustedHeapLeavesTheValueAsItWas) {
    REQUIRE_STAND_IN_HOOKS();
    OpenCountsSnapshot counts;
    {
        CSettingValue value("name", "text", SETTING_STRING);
        ImagenhTestFailAllocation(1);
        EXPECT_EQ(value.SetString("other", SETTING_LONG), 0);
        // Set again so that SetName also fails at its own first allocation.
        ImagenhTestFailAllocation(1);
        EXPECT_EQ(value.SetName("renamed"), 0);
        ImagenhTestFailAllocation(0);
        EXPECT_STREQ(value.GetName(), "name");
        EXPECT_EQ(Bytes(value), std::string("text\0", 5));
        EXPECT_EQ(value.GetKind(), SETTING_STRING);
    }
    counts.Verify();
}

} // namespace
