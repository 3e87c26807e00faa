// Rules of the Windows registry that callers meet at its edges: handles to deleted keys,
// deleting a key through its own handle, name lengths, letter case beyond ASCII, texts
// without their zero, and enumerations that the key changes under.
#include <string>

#include "platform_leg.h"
#include "registry_fixture.h"

namespace {

// With no buffer given, RegQueryValueExA succeeds and reports the stored byte count alone, so the
// size is read without touching the data.
DWORD SizeOf(HKEY key, const char* name) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << name;
    return size;
}

// Folds the status into the text so that a test compares a single string: an index past the end
// gives "error 259" (ERROR_NO_MORE_ITEMS). The buffer takes 63 characters and the zero; a longer
// name would come back as "error 234" (ERROR_MORE_DATA).
std::string ValueNameAt(HKEY key, DWORD index) {
    char name[64];
    DWORD length = sizeof name;
    LONG status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? name : "error " + std::to_string(status);
}

std::string SubkeyAt(HKEY key, DWORD index) {
    char name[64];
    DWORD length = sizeof name;
    LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? name : "error " + std::to_string(status);
}

TEST_F(RegistryTest, HandleToADeletedKeyAnswersKeyDeletedForGood) {
    HKEY base = Create("Deleted");
    HKEY gone = Create("Deleted\\Gone");
    ASSERT_EQ(SetText(gone, "v", "x"), ERROR_SUCCESS);
    // The key goes away through its parent while gone is still open; the open handle does not
    // prevent the deletion.
    ASSERT_EQ(RegDeleteKeyA(base, "Gone"), ERROR_SUCCESS);
    // Keys made afterwards, one of the same name, are other keys.
    HKEY later = Create("Deleted\\Later");
    HKEY again = Create("Deleted\\Gone");
    // The second round shows that the failed calls of the first, a write among them, did not bring
    // the handle back to life.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(SetText(gone, "w", "y"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryValueExA(gone, "v", nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        // 1018 is ERROR_KEY_DELETED, which must win over the "no more items" that a merely empty
        // key would give.
        EXPECT_EQ(ValueNameAt(gone, 0), "error 1018");
        EXPECT_EQ(SubkeyAt(gone, 0), "error 1018");
        EXPECT_EQ(RegDeleteValueA(gone, "v"), ERROR_KEY_DELETED);
    }
    // Both must be empty: "w" written through the stale handle may not land in a newer key, and
    // "v" may not return with the reused name.
    EXPECT_EQ(Values(later), Pairs{});
    EXPECT_EQ(Values(again), Pairs{});
    // A handle to a deleted key still has to be closed, and closing it succeeds.
    EXPECT_EQ(RegCloseKey(gone), ERROR_SUCCESS);
    RegCloseKey(again);
    RegCloseKey(later);
    RegCloseKey(base);
}

TEST_F(RegistryTest, EmptySubkeyDeletesTheKeyItself) {
    HKEY key = Create("Itself");
    SetText(key, "v", "x");
    EXPECT_EQ(RegDeleteKeyA(key, ""), ERROR_SUCCESS);
    HKEY gone = nullptr;
    // Looking the key up by path finds nothing, while the handle opened earlier answers
    // ERROR_KEY_DELETED: two different errors for the same deletion.
    EXPECT_EQ(Open("Itself", KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesLongerThanWindowsAllowsAreRefused) {
    WINE_DIFFERS("its ANSI functions refuse paths of more than 260 characters with "
                 "ERROR_MORE_DATA and take key names of 256");
    // The longest names that must be accepted, 255 characters for a key and 16383 for a value; one
    // more character is refused below.
    const std::string longestKey(255, 'k'), longestValue(16383, 'v');
    HKEY key = Create("Lengths\\" + longestKey);
    EXPECT_EQ(SetText(key, longestValue.c_str(), "x"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY base = Create("Lengths");
    HKEY refused = nullptr;
    EXPECT_EQ(RegCreateKeyExA(base, (longestKey + "k").c_str(), 0, nullptr, 0, kReadWrite, nullptr,
                              &refused, nullptr),
              ERROR_INVALID_PARAMETER);
    // The refused call must leave the output handle as it was set above.
    EXPECT_EQ(refused, nullptr);
    RegCloseKey(base);
    base = Create("Lengths");
    EXPECT_EQ(SetText(base, (longestValue + "v").c_str(), "x"), ERROR_INVALID_PARAMETER);
    RegCloseKey(base);

    ASSERT_EQ(Open("Lengths", KEY_READ, &base), ERROR_SUCCESS);
    // No value at all, so the name of 16384 characters was not stored in a shortened form either.
    EXPECT_EQ(Values(base), Pairs{});
    // SubkeyAt's 64 bytes cannot hold this name, hence a larger buffer. The length goes in as the
    // buffer's size and comes back as the characters without the zero, 255.
    char name[300];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(base, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 255u);
    // The listing ends after one subkey, so the refused name of 256 characters made no second one.
    EXPECT_EQ(SubkeyAt(base, 1), "error 259");
    RegCloseKey(base);
    ASSERT_EQ(Open("Lengths\\" + longestKey, KEY_READ, &key), ERROR_SUCCESS);
    // Finding the value under its full name shows that the name was kept whole; the size is the
    // single byte of "x".
    EXPECT_EQ(SizeOf(key, longestValue.c_str()), 1u);
    RegCloseKey(key);
}

// Windows-1252 letters: the pairs name one key or value, the others stay apart.
TEST_F(RegistryTest, LettersBeyondAsciiCompareWithoutCase) {
    // The literal is split because a hex escape takes every hex digit that follows, and the "c" of
    // "clair" is one.
    HKEY key = Create("\xC9"
                      "clair"); // É
    HKEY same = nullptr;
    ASSERT_EQ(Open("\xE9"
                   "CLAIR",
                   KEY_READ, &same),
              ERROR_SUCCESS);
    RegCloseKey(same);
    // No fixed distance tells the pairs: À and à lie 0x20 apart, Š and š 0x10, Ÿ and ÿ 0x60. The
    // last two rows are 0x20 apart as well and still must stay distinct, so folding by adding 0x20
    // fails here.
    const struct {
        const char* first;
        const char* second;
        bool same;
    } pairs[] = {
        {"\xC0", "\xE0", true},  // À à
        {"\xDE", "\xFE", true},  // Þ þ
        {"\x8A", "\x9A", true},  // Š š
        {"\x8C", "\x9C", true},  // Œ œ
        {"\x8E", "\x9E", true},  // Ž ž
        {"\x9F", "\xFF", true},  // Ÿ ÿ
        {"\xD7", "\xF7", false}, // × ÷
        {"\xDF", "\xFF", false}, // ß ÿ
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.first);
        std::string first = std::string("n") + pair.first, second = std::string("n") + pair.second;
        ASSERT_EQ(SetText(key, first.c_str(), "1"), ERROR_SUCCESS);
        ASSERT_EQ(SetText(key, second.c_str(), "2"), ERROR_SUCCESS);
        // When the names match, the second write replaces the data but keeps the first spelling;
        // otherwise both values stand in the order they were written.
        Pairs expected = pair.same ? Pairs{{first, "2"}} : Pairs{{first, "1"}, {second, "2"}};
        EXPECT_EQ(Values(key), expected);
        // Empties the key for the next pair. For a matching pair the second call finds nothing
        // left, so neither status is checked.
        RegDeleteValueA(key, first.c_str());
        RegDeleteValueA(key, second.c_str());
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, TextWithoutItsZeroIsKeptWithOne) {
    HKEY key = Create("Texts");
    const BYTE text[] = {'a', 'b', 'c', 0};
    // The size argument alone decides whether the zero is handed over: 3 leaves it out, 4 includes
    // it.
    ASSERT_EQ(RegSetValueExA(key, "bare", 0, REG_SZ, text, 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "ended", 0, REG_SZ, text, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "empty", 0, REG_SZ, text, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "bytes", 0, REG_BINARY, text, 3), ERROR_SUCCESS);
    // Only a non-empty text that lacks its zero grows, from 3 bytes to 4. A text of no bytes stays
    // at 0, and binary data is stored as given.
    EXPECT_EQ(SizeOf(key, "bare"), 4u);
    EXPECT_EQ(SizeOf(key, "ended"), 4u);
    EXPECT_EQ(SizeOf(key, "empty"), 0u);
    EXPECT_EQ(SizeOf(key, "bytes"), 3u);

    BYTE data[8];
    // Room for the 3 bytes that were written is not enough for the 4 that are stored; the failing
    // call reports the size needed.
    DWORD size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, nullptr, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "bare", nullptr, nullptr, data, &size), ERROR_SUCCESS);
    // The count of 4 takes in the literal's own zero, so the added zero is compared too.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("abc", 4));
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationFollowsChangesBetweenCalls) {
    HKEY key = Create("Listing");
    for (int i = 0; i < 10; ++i)
        SetText(key, ("v" + std::to_string(i)).c_str(), "x");
    // Reads in order first, so that a position remembered between calls would be in use when the
    // jumps below ask for other indexes.
    for (DWORD i = 0; i < 5; ++i)
        EXPECT_EQ(ValueNameAt(key, i), "v" + std::to_string(i));
    EXPECT_EQ(ValueNameAt(key, 4), "v4"); // the same position again
    EXPECT_EQ(ValueNameAt(key, 7), "v7"); // forward
    EXPECT_EQ(ValueNameAt(key, 2), "v2"); // back

    // A second handle to the same key: the changes do not pass through the handle that enumerates.
    HKEY other = Create("Listing");
    ASSERT_EQ(RegDeleteValueA(other, "v3"), ERROR_SUCCESS);
    // Positions close up after a deletion, so v4 moves from 4 to 3.
    EXPECT_EQ(ValueNameAt(key, 3), "v4");
    SetText(other, "v9", "changed"); // keeps its place
    SetText(other, "w", "new");
    // Nine of the old values remain at 0 to 8 with v9 last; "w" follows at 9, and 10 is past the
    // end.
    EXPECT_EQ(ValueNameAt(key, 8), "v9");
    EXPECT_EQ(ValueNameAt(key, 9), "w");
    EXPECT_EQ(ValueNameAt(key, 10), "error 259");
    RegCloseKey(other);

    for (const char* name : {"k0", "k1", "k2", "k3"})
        RegCloseKey(Create(std::string("Listing\\") + name));
    EXPECT_EQ(SubkeyAt(key, 0), "k0");
    EXPECT_EQ(SubkeyAt(key, 1), "k1");
    ASSERT_EQ(RegDeleteKeyA(key, "k1"), ERROR_SUCCESS);
    // With k1 gone, k2 moves from 1 + 1 to 1, so a caller that deletes while counting upwards
    // would skip it.
    EXPECT_EQ(SubkeyAt(key, 1), "k2");
    EXPECT_EQ(SubkeyAt(key, 2), "k3");
    EXPECT_EQ(SubkeyAt(key, 3), "error 259");
    RegCloseKey(key);
}

} // namespace
