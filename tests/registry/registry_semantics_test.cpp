/*
 * Runs the registry calls through short sequences of create, write, read, enumerate, delete and
 * close, and compares status codes and contents. RegistryTest supplies the helpers: Create and
 * Open work below Software\ImagenhTest, SetText stores raw bytes, and Values lists a key's values
 * for comparison. Tests often close a key and open it again, so that the contents are read through
 * a new handle. Each test must close the handles it opened, because the fixture verifies the open
 * counts at the end.
 */
#include <algorithm>
#include <cstring>

#include "platform_leg.h"
#include "registry_fixture.h"

namespace {

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirs) {
    HKEY key = Create("Alpha\\Beta");
    ASSERT_EQ(SetText(key, "Gamma", "one"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "GAMMA", "two"), ERROR_SUCCESS);
    // The second write finds the value despite its case and replaces the data, but the spelling of
    // the first write stays.
    EXPECT_EQ(Values(key), (Pairs{{"Gamma", "two"}}));
    RegCloseKey(key);

    HKEY same = nullptr;
    ASSERT_EQ(Open("ALPHA\\beta", KEY_READ, &same), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(same, "gamma", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // SetText stores "two" as binary without a terminator, hence 3 bytes and not 4.
    EXPECT_EQ(size, 3u);
    RegCloseKey(same);

    HKEY parent = nullptr;
    ASSERT_EQ(Open("alpha", KEY_READ, &parent), ERROR_SUCCESS);
    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Beta");
    // The length goes in as the buffer's size, 16, and comes back as the number of characters
    // without the zero.
    EXPECT_EQ(length, 4u);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrder) {
    WINE_DIFFERS("Wine enumerates values in name order");
    HKEY key = Create("Order");
    for (const char* name : {"a", "b", "c"})
        SetText(key, name, name);
    // "B" is the existing "b": overwriting changes its data but neither its name nor its place.
    SetText(key, "B", "changed");
    EXPECT_EQ(Values(key), (Pairs{{"a", "a"}, {"b", "changed"}, {"c", "c"}}));
    EXPECT_EQ(RegDeleteValueA(key, "a"), ERROR_SUCCESS);
    // A deleted value does not get its old place back; written again, it goes to the end.
    SetText(key, "a", "again");
    EXPECT_EQ(Values(key), (Pairs{{"b", "changed"}, {"c", "c"}, {"a", "again"}}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, EmptyOrNullSubkeyOpensTheKeyItself) {
    HKEY key = Create("Self");
    SetText(key, "v", "x");
    // The cast gives both list entries the same type; a bare nullptr beside a string literal would
    // not compile in this loop.
    for (const char* subKey : {"", static_cast<const char*>(nullptr)}) {
        HKEY self = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, subKey, 0, KEY_READ, &self), ERROR_SUCCESS);
        EXPECT_EQ(Values(self), (Pairs{{"v", "x"}}));
        RegCloseKey(self);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, ErrorCodes) {
    HKEY key = Create("Codes");
    SetText(key, "long name", "0123456789");

    // Starts as a value that is not null, so the check below shows that the failed open itself
    // cleared it.
    HKEY missing = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(Open("Codes\\Missing", KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegQueryValueExA(key, "none", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "none"), ERROR_FILE_NOT_FOUND);

    char name[260];
    DWORD length = sizeof name;
    // The key has one value, at index 0, so index 1 is the first past the end.
    EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // The calls use length for input and output, so it is set again before each one.
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    length = 9; // "long name" needs 10 with its zero
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    BYTE data[4];
    DWORD size = sizeof data;
    DWORD type = 0;
    // Four bytes of room for ten bytes of data: the call fails, but still reports the size needed
    // and the type, so a caller can retry with a larger buffer.
    EXPECT_EQ(RegQueryValueExA(key, "long name", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    RegCloseKey(key);
}

TEST_F(RegistryTest, EmptyDataIsAValue) {
    HKEY key = Create("Empty");
    ASSERT_EQ(RegSetValueExA(key, "nothing", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // Size starts at 99, so a 0 afterwards must have been written by the query.
    DWORD type = 0, size = 99;
    EXPECT_EQ(RegQueryValueExA(key, "nothing", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyHandleCannotChangeAnything) {
    HKEY writer = Create("Rights");
    SetText(writer, "kept", "1");
    RegCloseKey(writer);

    HKEY reader = nullptr;
    ASSERT_EQ(Open("Rights", KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(SetText(reader, "new", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "kept"), ERROR_ACCESS_DENIED);
    // Shows that the two refused calls had no effect, beyond the codes they returned.
    EXPECT_EQ(Values(reader), (Pairs{{"kept", "1"}}));
    RegCloseKey(reader);

    HKEY setOnly = nullptr;
    // KEY_SET_VALUE alone includes neither the right to query nor the right to enumerate, so a
    // handle that may write still cannot read.
    ASSERT_EQ(Open("Rights", KEY_SET_VALUE, &setOnly), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(setOnly, "kept", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(setOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(setOnly);
}

// As on Windows, the parent key's security decides, not the rights of its handle.
TEST_F(RegistryTest, AnyHandleCreatesSubkeys) {
    RegCloseKey(Create("Parent"));
    HKEY reader = nullptr;
    ASSERT_EQ(Open("Parent", KEY_READ, &reader), ERROR_SUCCESS);
    HKEY child = nullptr;
    DWORD disposition = 0;
    // The child gets the rights asked for in this call, not those of reader, which is why the
    // write through it succeeds.
    ASSERT_EQ(
        RegCreateKeyExA(reader, "Child", 0, nullptr, 0, kReadWrite, nullptr, &child, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(SetText(child, "v", "x"), ERROR_SUCCESS);
    RegCloseKey(child);
    // The parent's handle still cannot write itself.
    EXPECT_EQ(SetText(reader, "v", "x"), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);

    HKEY again = nullptr;
    ASSERT_EQ(Open("Parent\\Child", KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(Values(again), (Pairs{{"v", "x"}}));
    RegCloseKey(again);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNew) {
    HKEY base = Create("");
    // An array and not a literal, because the call takes the class as a pointer to characters that
    // are not const.
    char keyClass[] = "option";
    HKEY key = nullptr;
    DWORD disposition = 0;
    // "One" does not exist yet either and is created on the way. The disposition describes the
    // last key of the path.
    ASSERT_EQ(
        RegCreateKeyExA(base, "One\\Two", 0, keyClass, 0, kReadWrite, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // The other spelling finds the same key, and the enumeration below still gives "Two", as it
    // was first written.
    ASSERT_EQ(
        RegCreateKeyExA(base, "ONE\\two", 0, keyClass, 0, kReadWrite, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    HKEY one = nullptr;
    ASSERT_EQ(RegOpenKeyExA(base, "One", 0, KEY_READ, &one), ERROR_SUCCESS);
    char name[16], readClass[16];
    DWORD length = sizeof name, classLength = sizeof readClass;
    EXPECT_EQ(RegEnumKeyExA(one, 0, name, &length, nullptr, readClass, &classLength, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Two");
    EXPECT_STREQ(readClass, "option");
    RegCloseKey(one);
    RegCloseKey(base);
}

TEST_F(RegistryTest, SqlInNamesIsOnlyAName) {
    // Quotes, semicolons and comment marks would end or change a statement if a name were pasted
    // into its text. The percent sign and the underscore are wildcards of LIKE.
    const char* names[] = {"x'); DROP TABLE vals; --", "\"quoted\" ; SELECT * FROM keys",
                           "%_* wild"};
    HKEY key = Create("Robert'); DROP TABLE keys; --");
    for (const char* name : names)
        ASSERT_EQ(SetText(key, name, name), ERROR_SUCCESS) << name;
    RegCloseKey(key);

    HKEY reopened = nullptr;
    ASSERT_EQ(Open("Robert'); DROP TABLE keys; --", KEY_READ, &reopened), ERROR_SUCCESS);
    Pairs expected;
    for (const char* name : names)
        expected.emplace_back(name, name);
    Pairs found = Values(reopened);
    // Both lists are sorted because platforms differ in enumeration order, and only the contents
    // matter here.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // As a LIKE pattern "%" would match any name, so finding nothing shows that names are compared
    // literally.
    EXPECT_EQ(RegQueryValueExA(reopened, "%", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(reopened);
}

TEST_F(RegistryTest, DeletingKeys) {
    HKEY base = Create("Tree");
    // This also creates Branch, which therefore has a subkey when the first delete is tried.
    HKEY leaf = Create("Tree\\Branch\\Leaf");
    SetText(leaf, "v", "x");
    EXPECT_EQ(RegDeleteKeyA(base, "Branch"), ERROR_ACCESS_DENIED); // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(base, "Branch\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(base, "Branch\\Leaf"), ERROR_FILE_NOT_FOUND);
    // The handle outlives its key: using it reports the deletion, not an invalid handle, and it
    // must still be closed.
    EXPECT_EQ(SetText(leaf, "w", "y"), ERROR_KEY_DELETED);
    RegCloseKey(leaf);
    EXPECT_EQ(RegDeleteKeyA(base, "Branch"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open("Tree\\Branch", KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(base);
}

TEST_F(RegistryTest, ClosedOrForeignHandlesAreInvalid) {
    REQUIRE_STAND_IN_HOOKS();
    HKEY key = Create("Handles");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The same handle value is used after its close on purpose; the second close must report an
    // error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    int notAKey = 0;
    // The address of a local variable stands for a handle that no registry call gave out.
    EXPECT_EQ(SetText(reinterpret_cast<HKEY>(&notAKey), "v", "x"), ERROR_INVALID_HANDLE);
    // Closing a predefined key succeeds, although the test never opened it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CountsOpenHandles) {
    REQUIRE_STAND_IN_HOOKS();
    // Counts are compared with this starting figure, so handles already open do not disturb the
    // result.
    int64_t before = ImagenhTestOpenCounts().keyHandles;
    HKEY key = Create("Counted");
    EXPECT_EQ(ImagenhTestOpenCounts().keyHandles, before + 1);
    RegCloseKey(key);
    EXPECT_EQ(ImagenhTestOpenCounts().keyHandles, before);
}

} // namespace
