// The stand-in's hive files: where they are, when they appear, and what a file that is
// not an intact hive does.
#ifndef _WIN32

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HiveFilesTest : public RegistryTest {
protected:
    fs::path UserHive() const { return fs::path(std::getenv("IMAGENH_USER_HIVE")); }

    // A hive with some keys and values, all closed.
    void Populate() {
        HKEY key = Create("Filled");
        for (int i = 0; i < 50; ++i)
            SetText(key, ("value" + std::to_string(i)).c_str(), std::string(200, 'a' + i % 26));
        RegCloseKey(key);
    }

    // Every call fails with a registry error and the file stays as it was.
    void ExpectRefused(LONG expected) {
        std::string before = Contents(UserHive());
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), expected);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, kReadWrite,
                                  nullptr, &key, nullptr),
                  expected);
        EXPECT_EQ(key, nullptr);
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
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(software, "ImagenhTest", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(software, "v", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(HKEY_CURRENT_USER, "v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);
    EXPECT_FALSE(fs::exists(UserHive()));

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
        ScopedEnvironment noDataHome("XDG_DATA_HOME", "");
        RegCloseKey(Create("Default"));
        RegCloseKey(Create("Default", HKEY_LOCAL_MACHINE));
        EXPECT_TRUE(fs::exists(home.path() / ".local/share/imagenh/user.hive"));
        EXPECT_TRUE(fs::exists(home.path() / ".local/share/imagenh/machine.hive"));
    }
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
    Write(UserHive(), whole.substr(0, whole.size() / 2 + 100));
    ExpectRefused(ERROR_REGISTRY_CORRUPT);
}

TEST_F(HiveFilesTest, DamagedHiveIsRefusedAndKept) {
    Populate();
    std::string bytes = Contents(UserHive());
    for (size_t i = 4096 + 8; i < bytes.size(); i += 4096)
        for (size_t j = 0; j < 64; ++j)
            bytes[i + j] = static_cast<char>(0xA5);
    Write(UserHive(), bytes);
    ExpectRefused(ERROR_REGISTRY_CORRUPT);
}

TEST_F(HiveFilesTest, DatabaseOfAnotherKindIsRefusedAndKept) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(UserHive().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ExpectRefused(ERROR_BADDB);
}

} // namespace

#endif
