// The stand-in's hive files: where they are, when they appear, and what a file that is
// not an intact hive does.
#ifndef _WIN32

#include <sqlite3.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

#include "other_user.h"
#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so that two results compare byte for byte. A file that cannot be opened gives
// an empty string, not an error.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it is flushed and closed at the end of the statement, before a later
// call opens the same file.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs sql on the file with SQLite alone; the first column of the first row, or the
// error.
std::string Ask(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    // SQLITE_OPEN_CREATE lets a query run on a path with no file yet; the test of older hives
    // starts its database this way.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        // The text belongs to the statement, so it is copied into answer before the statement is
        // finalized. A first column that is NULL also ends in the error text.
        answer = result == SQLITE_ROW && sqlite3_column_text(statement, 0)
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a connection even when opening failed, so the close runs on both paths;
    // closing a null connection does nothing.
    sqlite3_close(db);
    return answer;
}

// Runs every statement of sql on the file with SQLite alone.
bool RunSql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// SQLite's own verdict: "ok" for an intact database.
std::string IntegrityOf(const fs::path& path) {
    return Ask(path, "PRAGMA integrity_check");
}

// Flips the lowest bit of the byte after the first "value7" in the given page.
std::string FlipNameIn(std::string bytes, size_t page, size_t pageSize) {
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192. The search does not
    // stop at the page's end, so the check below rejects a match that begins in a later page.
    size_t at = bytes.find("value7", (page - 1) * pageSize);
    EXPECT_LT(at, page * pageSize) << "no name in page " << page;
    // Offset 4 is the 'e' of the name: 0x65 becomes 0x64, and "value7" turns into "valud7" without
    // changing any length.
    bytes[at + 4] ^= 1;
    return bytes;
}

// Adds raw access to the user hive's file to the registry helpers, so that a test can damage the
// file and then see both what the calls answer and whether a byte changed.
class HiveFilesTest : public RegistryTest {
  protected:
    // Read from the environment at each call, so it follows a variable changed during a test. The
    // variable must be set, since a path cannot be built from null.
    fs::path UserHive() const { return fs::path(std::getenv("IMAGENH_USER_HIVE")); }

    // A hive with some keys and values, all closed.
    void Populate() {
        // 50 values of 200 bytes make 10,000 bytes of data, enough to spread over several pages.
        // The key is closed because callers go on to read or replace the raw file.
        HKEY key = Create("Filled");
        for (int i = 0; i < 50; ++i)
            SetText(key, ("value" + std::to_string(i)).c_str(), std::string(200, 'a' + i % 26));
        RegCloseKey(key);
    }

    // Every call fails with a registry error and the file stays as it was.
    void ExpectRefused(LONG expected) {
        // Taken before the first call, so the comparison at the end covers the open, the create,
        // the write and the delete together.
        std::string before = Contents(UserHive());
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), expected);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, kReadWrite,
                                  nullptr, &key, nullptr),
                  expected);
        // Neither the failed open nor the failed create may leave a handle behind, which nobody
        // would close.
        EXPECT_EQ(key, nullptr);
        // Writes straight to the predefined key, so the refusal cannot come from an earlier open
        // that failed.
        EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>("x"), 1),
                  expected);
        EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ImagenhTest\\Filled"), expected);
        EXPECT_EQ(Contents(UserHive()), before);
        EXPECT_FALSE(fs::exists(UserHive().string() + "-journal"));
    }
};

TEST_F(HiveFilesTest, MissingHiveReadsAsEmptyAndAppearsWithTheFirstKey) {
    HKEY software = nullptr;
    // Opening Software succeeds although no hive file exists, while a key below it is not found.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(software, "ImagenhTest", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(software, "v", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(HKEY_CURRENT_USER, "v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);
    // Neither the reads nor the delete that found nothing may have created the file.
    EXPECT_FALSE(fs::exists(UserHive()));

    // Only the user hive was written to, so only its file may appear; the machine hive's must
    // still be missing.
    RegCloseKey(Create("First"));
    EXPECT_TRUE(fs::exists(UserHive()));
    EXPECT_FALSE(fs::exists(std::getenv("IMAGENH_MACHINE_HIVE")));
}

TEST_F(HiveFilesTest, DefaultsLieInTheUsersDataFolder) {
    ScratchDirectory home;
    ScopedEnvironment noUserHive("IMAGENH_USER_HIVE", "");
    ScopedEnvironment noMachineHive("IMAGENH_MACHINE_HIVE", "");
    ScopedEnvironment homeFolder("HOME", home.path().string());
    {
        // In this block the folder comes from HOME, and the hives of both roots must land below
        // .local/share. The block ends before XDG_DATA_HOME is given a folder.
        ScopedEnvironment noDataHome("XDG_DATA_HOME", "");
        RegCloseKey(Create("Default"));
        RegCloseKey(Create("Default", HKEY_LOCAL_MACHINE));
        EXPECT_TRUE(fs::exists(home.path() / ".local/share/imagenh/user.hive"));
        EXPECT_TRUE(fs::exists(home.path() / ".local/share/imagenh/machine.hive"));
    }
    // HOME is still set here, so finding the hive below data shows that XDG_DATA_HOME goes before
    // it.
    ScopedEnvironment dataHome("XDG_DATA_HOME", (home.path() / "data").string());
    RegCloseKey(Create("Default"));
    EXPECT_TRUE(fs::exists(home.path() / "data/imagenh/user.hive"));
}

TEST_F(HiveFilesTest, FileThatIsNoDatabaseIsRefusedAndKept) {
    Write(UserHive(), std::string(4096, 'x') + "not a registry hive");
    ExpectRefused(ERROR_REGISTRY_CORRUPT);
}

TEST_F(HiveFilesTest, TruncatedHiveIsRefusedAndKept) {
    Populate();
    std::string whole = Contents(UserHive());
    ASSERT_GT(whole.size(), 8192u);
    // Half of a whole number of pages plus 100 bytes is never a page boundary: three pages of 4096
    // are cut at 6244, inside the second page.
    Write(UserHive(), whole.substr(0, whole.size() / 2 + 100));
    ExpectRefused(ERROR_REGISTRY_CORRUPT);
}

TEST_F(HiveFilesTest, DamagedHiveIsRefusedAndKept) {
    Populate();
    std::string bytes = Contents(UserHive());
    // Starts at byte 4104 and overwrites 64 bytes at offset 8 of each further 4096-byte block. The
    // first block, with SQLite's file header, stays whole, so the file still looks like a database
    // at its start.
    for (size_t i = 4096 + 8; i < bytes.size(); i += 4096)
        for (size_t j = 0; j < 64; ++j)
            bytes[i + j] = static_cast<char>(0xA5);
    Write(UserHive(), bytes);
    ExpectRefused(ERROR_REGISTRY_CORRUPT);
}

TEST_F(HiveFilesTest, DatabaseOfAnotherKindIsRefusedAndKept) {
    sqlite3* db = nullptr;
    // This is a sound SQLite database with a foreign table, so the expected answer is ERROR_BADDB
    // and not the code for corruption.
    ASSERT_EQ(sqlite3_open(UserHive().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ExpectRefused(ERROR_BADDB);
}

// Damage that SQLite's quick check passes, and that the full check or the size finds.
TEST_F(HiveFilesTest, QuietDamageIsRefusedAndKept) {
    Populate();
    const std::string intact = Contents(UserHive());
    // The layout is asked of SQLite, not assumed. If Ask returns an error text instead of a
    // number, stoul throws and the test fails.
    const size_t pageSize = std::stoul(Ask(UserHive(), "PRAGMA page_size"));
    // SQLite itself gives this name to the index behind the first UNIQUE constraint of vals. That
    // index holds its own copy of each value name.
    const size_t indexPage = std::stoul(Ask(
        UserHive(), "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_vals_1'"));
    // The table's rows lie in the pages after the index's; the first "value7" there is a row.
    size_t tablePage = 0;
    // Zero means not found, as pages count from 1. The value names end at "value49", so "value7"
    // cannot match the start of a longer name.
    for (size_t page = 1; page * pageSize <= intact.size() && !tablePage; ++page) {
        size_t at = intact.find("value7", (page - 1) * pageSize);
        if (page != indexPage && at < page * pageSize)
            tablePage = page;
    }
    ASSERT_GT(tablePage, 0u);
    // Each entry is made from the intact bytes, so the damages do not add up. A flip in one page
    // leaves the name in the index and the name in the row different, while both pages stay well
    // formed.
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {
        {"cut by one byte", intact.substr(0, intact.size() - 1)},
        {"grown by one byte", intact + '\0'},
        {"a name flipped in the index page", FlipNameIn(intact, indexPage, pageSize)},
        {"a name flipped in a table page", FlipNameIn(intact, tablePage, pageSize)},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        Write(UserHive(), damage.bytes);
        ExpectRefused(ERROR_REGISTRY_CORRUPT);
    }
}

// One random bit flipped per trial. A trial damages the hive when SQLite's full check
// no longer passes; the stand-in must then write nothing.
TEST_F(HiveFilesTest, RandomFlipsThatDamageTheHiveAreNeverWritten) {
    Populate();
    const std::string intact = Contents(UserHive());
    // A fixed seed makes the generator repeat its sequence on each run, which helps to repeat a
    // failure.
    std::mt19937 random(2026);
    // Both bounds are included, so the upper one is the number of the file's last bit.
    std::uniform_int_distribution<size_t> bit(0, intact.size() * 8 - 1);
    int damaged = 0, written = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::string bytes = intact;
        size_t flipped = bit(random);
        // Bit 83, for example, is in byte 10 (83 / 8) at position 3 (83 % 8), so that byte is
        // XORed with 8.
        bytes[flipped / 8] ^= static_cast<char>(1 << (flipped % 8));
        Write(UserHive(), bytes);
        // Flips that SQLite's full check does not notice are not counted; the promise tested here
        // covers detected damage only.
        if (IntegrityOf(UserHive()) == "ok")
            continue;
        ++damaged;
        HKEY key = nullptr;
        // The create may succeed or fail, and the results of the writes are ignored. What decides
        // is whether the file still equals the damaged bytes.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ImagenhTest\\Trial", 0, nullptr, 0,
                            kReadWrite, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            SetText(key, "value1", "changed");
            RegCloseKey(key);
        }
        SetText(HKEY_CURRENT_USER, "root value", "x");
        if (Contents(UserHive()) != bytes) {
            ++written;
            ADD_FAILURE() << "bit " << flipped << " damaged the hive and it was written";
        }
    }
    // Had every flip passed the check, the loop would have tested nothing, so at least one damaged
    // hive is required.
    EXPECT_GT(damaged, 0);
    std::cout << "[ figures  ] damaged hives tried: " << damaged << ", written: " << written
              << std::endl;
    RecordProperty("damaged", damaged);
    RecordProperty("written", written);
}

// A hive made before key ids were kept unique, with write-ahead logging and a text
// stored without its zero.
TEST_F(HiveFilesTest, OlderHivesAreReadAndUpgradedAtTheirFirstWrite) {
    // The query creates the database file. SQLite records write-ahead logging in the file itself,
    // so the mode is still there when the registry calls open it.
    ASSERT_EQ(Ask(UserHive(), "PRAGMA journal_mode=WAL"), "wal");
    // The ids lack AUTOINCREMENT, and the rows chain Software (1), ImagenhTest (2) and Old (3)
    // through parent. The value has type 1, REG_SZ, with the three bytes of "abc" and no zero.
    ASSERT_TRUE(
        RunSql(UserHive(),
               "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
               " name TEXT NOT NULL COLLATE NOCASE, class TEXT NOT NULL DEFAULT '',"
               " UNIQUE(parent, name));"
               "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
               " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
               " UNIQUE(key, name));"
               "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'Software'), (2, 1, 'ImagenhTest'),"
               " (3, 2, 'Old');"
               "INSERT INTO vals(key, name, type, data) VALUES(3, 'text', 1, X'616263');"));

    HKEY old = nullptr;
    ASSERT_EQ(Open("Old", KEY_READ, &old), ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(old, "text", nullptr, nullptr, data, &size), ERROR_SUCCESS);
    // The read adds the missing zero, so size is 4; the expected string takes the literal's own
    // zero as its fourth character.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("abc", 4));
    // With room for exactly the three stored bytes the call still succeeds, and the caller gets
    // text without a terminator.
    size = 3;
    EXPECT_EQ(RegQueryValueExA(old, "text", nullptr, nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u); // no room for the zero

    // The empty path gives ImagenhTest itself. The delete below is the first write to this hive,
    // and old stays open across it.
    HKEY parent = Create("");
    ASSERT_EQ(RegDeleteKeyA(parent, "Old"), ERROR_SUCCESS);
    // Without AUTOINCREMENT SQLite picks the highest id plus one: with key 3 deleted that is 3
    // again, and old would then point at the new key.
    HKEY made = Create("New"); // would have been given the deleted key's id
    EXPECT_EQ(RegQueryValueExA(old, "text", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(Values(made), Pairs{});
    RegCloseKey(made);
    RegCloseKey(old);
    RegCloseKey(parent);

    // All handles are closed by now, so SQLite looks at the finished file. "delete" means that the
    // hive has left write-ahead logging.
    EXPECT_EQ(Ask(UserHive(), "PRAGMA journal_mode"), "delete");
    // SQLite creates sqlite_sequence only when a table uses AUTOINCREMENT, so its presence shows
    // that the tables were rebuilt.
    EXPECT_EQ(Ask(UserHive(), "SELECT group_concat(name, ' ') FROM sqlite_master"
                              " WHERE name IN ('sqlite_sequence', 'keys_order', 'vals_order')"),
              "sqlite_sequence keys_order vals_order");
    EXPECT_EQ(IntegrityOf(UserHive()), "ok");
}

TEST_F(HiveFilesTest, UserWithoutWriteRightsReadsAndChangesNothing) {
    Populate();
    const std::string before = Contents(UserHive());
    // Starts at a value that no path of the function below returns, so a pass needs a real result
    // of 0.
    int result = -1;
    {
        // Lasts only for this block, so the tree is no longer held read-only when the fixture
        // cleans up.
        ReadOnlyTree readOnly(UserHive().parent_path());
        result = RunAsOtherUser([this] {
            HKEY key = nullptr;
            // Asking for KEY_SET_VALUE must succeed even here: the refusal is expected from each
            // write, not from the open. The outcome goes back as a number, and a later failure
            // replaces an earlier one.
            if (Open("Filled", KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
                return 1;
            int failed = Values(key).size() == 50 ? 0 : 2;
            if (SetText(key, "new", "x") != ERROR_ACCESS_DENIED)
                failed = 3;
            HKEY child = nullptr;
            if (RegCreateKeyExA(key, "Child", 0, nullptr, 0, kReadWrite, nullptr, &child,
                                nullptr) != ERROR_ACCESS_DENIED)
                failed = 4;
            RegCloseKey(key);
            return failed;
        });
    }
    EXPECT_EQ(result, 0) << "1: no open, 2: wrong values, 3 and 4: a write was not refused";
    EXPECT_EQ(Contents(UserHive()), before);
    // Reading must not leave any of SQLite's side files next to the hive either.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(UserHive().string() + suffix)) << suffix;
}

} // namespace

#endif
