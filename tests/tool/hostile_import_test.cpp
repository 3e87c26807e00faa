// Hostile .reg files and hives against "imagenh settings": each row of the table is a file
// that must fail whole, with its exit status, a message naming the cause, and both hives
// byte for byte as they were. Then the cases that need more than one run: a killed
// import, a dry run, trees that are deep or hold a key no name reaches.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "other_user.h"
#include "tool_runner.h"

namespace {

const char kDevices[] = "HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices";

std::string RegFile(const std::string& body) {
    return "REGEDIT4\r\n\r\n" + body;
}

// A key path of levels keys below Software.
std::string DeepPath(const std::string& root, size_t levels) {
    std::string path = root + "\\Software";
    for (size_t i = 1; i < levels; ++i)
        path += "\\k";
    return path;
}

class HostileImportTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        // Both hives exist and hold something, so that "unchanged" compares real files.
        ASSERT_EQ(Run({"settings", "set", "Demo", "ProductId", "sz", "VN5Q"}).status, 0);
        ASSERT_EQ(Run({"settings", "set", "Other", "Count", "dword", "3"}).status, 0);
        ASSERT_EQ(Run({"settings", "--user", "set", "Demo", "Gamma", "dword", "22"}).status, 0);
    }
    std::string Hives() {
        return ReadFile(Path("machine.hive")) + "|" + ReadFile(Path("user.hive"));
    }
};

TEST_F(HostileImportTest, AFileThatCannotGoThroughWholeChangesNeitherHive) {
    const std::string deleteDemo = std::string("[-") + kDevices + "\\Demo]\r\n";
    const std::string createNew = std::string("[") + kDevices + "\\New]\r\n\"A\"=\"a\"\r\n";
    const struct {
        const char* what;
        std::string file;
        const char* message;
        bool damagedUserHive = false;
    } cases[] = {
        {"the 44-byte file that deletes Software",
         "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software]\r\n", "keeps its Software key"},
        {"deleting above the device tree without --force",
         RegFile(createNew + "[-HKEY_LOCAL_MACHINE\\Software\\Quarnel]\r\n"), "--force"},
        {"deleting the device tree itself without --force",
         RegFile(std::string("[-") + kDevices + "]\r\n"), "--force"},
        {"a value name over 16,383 characters after a creation and a deletion",
         RegFile(createNew + deleteDemo + "[HKEY_CURRENT_USER\\Software\\X]\r\n\"" +
                 std::string(16384, 'n') + "\"=dword:1\r\n"),
         "16384 characters"},
        {"a key name over 255 characters",
         RegFile(createNew + "[HKEY_CURRENT_USER\\Software\\" + std::string(256, 'k') + "]\r\n"),
         "256 characters"},
        {"a key 513 levels deep",
         RegFile(createNew + "[" + DeepPath("HKEY_CURRENT_USER", 513) + "]\r\n"),
         ":5: the key is 513 levels deep"},
        {"a user hive that cannot be written, after changes to the machine hive",
         RegFile(createNew + deleteDemo + "[HKEY_CURRENT_USER\\Software\\X]\r\n\"v\"=dword:1\r\n"),
         "nothing was imported", true},
        {"a root that is not a hive", RegFile(createNew + "[HKEY_CLASSES_ROOT\\x]\r\n"),
         "is not below"},
        {"a fault on the last line", RegFile(deleteDemo + createNew + "\"B\"=bogus\r\n"),
         "unknown value form"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.damagedUserHive)
            WriteFile(Path("user.hive"), std::string(4096, 'x'));
        std::string before = Hives();
        WriteFile(Path("hostile.reg"), row.file);
        ToolResult result = Run({"settings", "import", Path("hostile.reg")});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_EQ(Hives(), before);
        EXPECT_EQ(Run({"settings", "get", "Demo", "ProductId"}).out, "VN5Q\n");
    }
}

// The other user's answer when the build lies below a folder it cannot enter.
constexpr int kToolOutOfReach = 77;

// Run as a user who may write the machine hive but only read the user hive: the file's
// changes to the machine hive are undone when the user hive refuses its part.
TEST_F(HostileImportTest, AReadOnlyUserHiveFailsTheWholeImport) {
    namespace fs = std::filesystem;
    WriteFile(Path("mixed.reg"),
              RegFile(std::string("[") + kDevices + "\\New]\r\n\"A\"=\"a\"\r\n[-" + kDevices +
                      "\\Demo]\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"v\"=dword:1\r\n"));
    std::string before = Hives();
    fs::path folder = fs::path(Path("mixed.reg")).parent_path();
    fs::perms folderMode = fs::status(folder).permissions();
    fs::permissions(folder, fs::perms::all);
    fs::permissions(Path("machine.hive"), fs::perms(0666));
    fs::permissions(Path("user.hive"), fs::perms(0444));
    ToolResult result;
    int status = RunAsOtherUser([&] {
        if (::access(IMAGENH_TOOL, X_OK) != 0)
            return kToolOutOfReach;
        result = Run({"settings", "import", Path("mixed.reg")});
        return result.status == 1 && result.err.find("nothing was imported") != std::string::npos
                   ? 0
                   : 1;
    });
    fs::permissions(Path("user.hive"), fs::perms(0644));
    fs::permissions(folder, folderMode);
    if (status == kToolOutOfReach)
        GTEST_SKIP() << "the other user cannot reach the tool (a build below a private folder)";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Hives(), before);
    EXPECT_EQ(Run({"settings", "list", "New"}).status, 1);
}

TEST_F(HostileImportTest, ForceAllowsDeletingTheDeviceTree) {
    WriteFile(Path("tree.reg"), RegFile("[-HKEY_LOCAL_MACHINE\\Software\\Quarnel]\r\n"));
    EXPECT_EQ(Run({"settings", "import", "--force", Path("tree.reg")}).status, 0);
    EXPECT_EQ(Run({"settings", "list", "Demo"}).status, 1);
    EXPECT_EQ(Run({"settings", "list", "Other"}).status, 1);
    EXPECT_EQ(Run({"settings", "--user", "get", "Demo", "Gamma"}).out, "22\n");
}

TEST_F(HostileImportTest, ADryRunListsEveryChangeAndMakesNone) {
    WriteFile(Path("plan.reg"), RegFile(std::string("[") + kDevices +
                                        "\\Demo]\r\n\"ProductId\"=\"XY\"\r\n\"New\"=dword:1\r\n" +
                                        "\"Gone\"=-\r\n[-" + kDevices +
                                        "\\Other]\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"));
    std::string before = Hives();
    ToolResult result = Run({"settings", "import", "--dry-run", Path("plan.reg")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string("change value ") + kDevices + "\\Demo \"ProductId\"\n" +
                              "create value " + kDevices + "\\Demo \"New\"\n" + "delete key " +
                              kDevices + "\\Other\n" +
                              "create key HKEY_CURRENT_USER\\Software\\X\n");
    EXPECT_EQ(Hives(), before);
}

// Killed part-way, an import leaves the hive as it was before or with everything.
TEST_F(HostileImportTest, AKilledImportLeavesAllOrNothing) {
    std::string body = std::string("[") + kDevices + "\\Demo]\r\n\"Marker\"=\"set\"\r\n";
    const int keys = 20000;
    for (int i = 0; i < keys; ++i)
        body +=
            std::string("[") + kDevices + "\\Big\\k" + std::to_string(i) + "]\r\n\"v\"=dword:1\r\n";
    WriteFile(Path("big.reg"), RegFile(body));
    std::string before = Hives();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("IMAGENH_MACHINE_HIVE", Path("machine.hive").c_str(), 1);
        ::setenv("IMAGENH_USER_HIVE", Path("user.hive").c_str(), 1);
        ::execl(IMAGENH_TOOL, IMAGENH_TOOL, "settings", "import", Path("big.reg").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The import is under way once the hive's journal exists.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(Path("machine.hive-journal")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The next user of the hive rolls a cut transaction back.
    std::string marker = Run({"settings", "get", "Demo", "Marker"}).out;
    ToolResult big = Run({"settings", "export", "Big"});
    if (marker.empty()) {
        EXPECT_EQ(big.status, 1);
        EXPECT_EQ(Hives(), before);
    } else {
        EXPECT_EQ(marker, "set\n");
        size_t found = 0;
        for (size_t at = big.out.find("\"v\"=dword:00000001"); at != std::string::npos;
             at = big.out.find("\"v\"=dword:00000001", at + 1))
            ++found;
        EXPECT_EQ(found, size_t(keys));
    }
    EXPECT_TRUE(WIFSIGNALED(status) || marker == "set\n");
}

TEST_F(HostileImportTest, ATreeOfTheDeepestLevelsExportsAndDeletes) {
    std::string path = std::string(kDevices) + "\\Deep";
    // Devices\Deep is level 6 below Software's root; fill to the 512 levels allowed.
    for (size_t level = 6; level < 512; ++level)
        path += "\\k";
    WriteFile(Path("deep.reg"), RegFile("[" + path + "]\r\n\"v\"=\"bottom\"\r\n"));
    ASSERT_EQ(Run({"settings", "import", Path("deep.reg")}).status, 0);
    ToolResult exported = Run({"settings", "export", "Deep"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("[" + path + "]\r\n\"v\"=\"bottom\""), std::string::npos);
    EXPECT_EQ(Run({"settings", "delete", "Deep"}).status, 0);
    EXPECT_EQ(Run({"settings", "list", "Deep"}).status, 1);
}

// A hand-made hive may hold a key named "", which every name below its parent misses:
// export leaves it out with a warning, delete refuses the tree and changes nothing.
TEST_F(HostileImportTest, AKeyNamedEmptyIsLeftOutOrRefused) {
    ASSERT_EQ(Run({"settings", "set", "Hollow", "A", "sz", "a"}).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("machine.hive").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO keys(parent, name) SELECT id, '' FROM keys"
                           " WHERE name = 'Hollow'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ToolResult exported = Run({"settings", "export", "Hollow"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.err.find("warning: a subkey named \"\" is left out"), std::string::npos)
        << exported.err;
    std::string before = Hives();
    ToolResult deleted = Run({"settings", "delete", "Hollow"});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_NE(deleted.err.find("named \"\""), std::string::npos) << deleted.err;
    EXPECT_EQ(Hives(), before);
}

// A hand-made hive may hold a tree deeper than the registry allows: export refuses it
// by name, delete takes it away, both without recursion and in time linear in its depth.
TEST_F(HostileImportTest, ATreeDeeperThanAllowedIsRefusedByExportAndDeleted) {
    ASSERT_EQ(Run({"settings", "set", "Abyss", "A", "sz", "a"}).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("machine.hive").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* parent = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE name = 'Abyss'", -1, &parent, nullptr);
    ASSERT_EQ(sqlite3_step(parent), SQLITE_ROW);
    sqlite3_int64 id = sqlite3_column_int64(parent, 0);
    sqlite3_finalize(parent);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name) VALUES(?, 'k')", -1, &insert, nullptr);
    for (int level = 0; level < 5000; ++level) {
        sqlite3_bind_int64(insert, 1, id);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
        id = sqlite3_last_insert_rowid(db);
    }
    sqlite3_finalize(insert);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ToolResult exported = Run({"settings", "export", "Abyss"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("deeper than the 512 levels"), std::string::npos) << exported.err;
    ToolResult deleted = Run({"settings", "delete", "Abyss"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(Run({"settings", "list", "Abyss"}).status, 1);
}

// Names that hold line breaks and control bytes are shown escaped and export to a file
// that imports back to the same names.
TEST_F(HostileImportTest, NamesWithControlBytesAreShownEscapedAndRoundTrip) {
    WriteFile(Path("names.reg"),
              RegFile(std::string("[") + kDevices +
                      "\\Demo]\r\n\"two\\nlines\"=\"x\"\r\n\"bell\x07\"=\"y\"\r\n"));
    ASSERT_EQ(Run({"settings", "import", Path("names.reg")}).status, 0);
    std::string list = Run({"settings", "list", "Demo"}).out;
    EXPECT_NE(list.find("two\\x0alines"), std::string::npos) << list;
    EXPECT_NE(list.find("bell\\x07"), std::string::npos) << list;
    ToolResult exported = Run({"settings", "export", "Demo", Path("out.reg")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(Run({"settings", "delete", "Demo"}).status, 0);
    ToolResult back = Run({"settings", "import", Path("out.reg")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Run({"settings", "list", "Demo"}).out, list);
}

// The longest names the registry allows go in and come back out.
TEST_F(HostileImportTest, TheLongestNamesAllowedImportAndExport) {
    std::string key = std::string(255, 'k'), value = std::string(16383, 'v');
    WriteFile(Path("long.reg"), RegFile(std::string("[") + kDevices + "\\Demo\\" + key + "]\r\n\"" +
                                        value + "\"=dword:00000002\r\n"));
    ToolResult imported = Run({"settings", "import", Path("long.reg")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ToolResult exported = Run({"settings", "export", "Demo"});
    EXPECT_NE(exported.out.find("\\Demo\\" + key + "]\r\n\"" + value + "\"=dword:00000002"),
              std::string::npos);
}

} // namespace
