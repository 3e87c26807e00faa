// Saves killed at random moments, and several processes saving and loading one key at
// once. Both need processes of their own, so they run under the stand-in only.
#ifndef _WIN32

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <string>

#include "settings_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// One complete set of settings; sets differ in names, kinds and count.
void FillSet(CSettingStore& store, int set) {
    store.RemoveAll();
    int count = 5 + 3 * set;
    for (int i = 0; i < count; ++i) {
        std::string name = "s" + std::to_string(set) + "v" + std::to_string(i);
        std::string text(40 + i, static_cast<char>('a' + set));
        store.SetString(name.c_str(), text.c_str(), SETTING_STRING);
    }
}

// The set a loaded store holds, or -1 when it is no complete set.
int WhichSet(CSettingStore& loaded, int sets) {
    for (int set = 0; set < sets; ++set) {
        CSettingStore expected;
        FillSet(expected, set);
        if (expected.GetCount() != loaded.GetCount())
            continue;
        bool same = true;
        for (LONG i = 0; same && i < loaded.GetCount(); ++i) {
            CSettingValue* have = loaded.GetAt(i);
            CSettingValue* want = expected.GetAt(i);
            // A text comes back with the zero the registry adds after it.
            same = std::string(have->GetName()) == want->GetName() && have->Compare(0, want) == 0 &&
                   have->GetSize() == want->GetSize() + 1;
        }
        if (same)
            return set;
    }
    return -1;
}

std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return verdict;
}

class ConcurrentSavesTest : public SettingsTest {
protected:
    static LONG SaveBoth(CSettingStore& store) {
        LONG plain = store.SaveKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER);
        LONG device = store.SaveUserSettings("Shared");
        return plain != 0 ? plain : device;
    }
    // Loads both keys; each must hold one complete set.
    void ExpectCompleteSets(int sets, const std::string& when) {
        ASSERT_EQ(store().LoadKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER), 0) << when;
        EXPECT_GE(WhichSet(store(), sets), 0) << when;
        ASSERT_EQ(store().LoadUserSettings("Shared"), 0) << when;
        EXPECT_GE(WhichSet(store(), sets), 0) << when;
    }
};

TEST_F(ConcurrentSavesTest, KilledSaveLeavesTheOldOrTheNewSetWhole) {
    REQUIRE_STAND_IN_HOOKS();
    FillSet(store(), 0);
    ASSERT_EQ(SaveBoth(store()), 0);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> moment(0, 4000);
    int kills = 0;
    for (int round = 0; round < 200; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CSettingStore sets[2];
            FillSet(sets[0], 1);
            FillSet(sets[1], 2);
            for (int i = 0;; ++i)
                SaveBoth(sets[i % 2]);
        }
        usleep(static_cast<useconds_t>(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        kills += WIFSIGNALED(status);
        ExpectCompleteSets(3, "after kill " + std::to_string(round));
        if (HasFailure())
            break;
    }
    store().RemoveAll();
    EXPECT_EQ(IntegrityOf(std::getenv("IMAGENH_USER_HIVE")), "ok");
    std::cout << "[ figures  ] saving processes killed and survived: " << kills << std::endl;
    RecordProperty("kills", kills);
}

TEST_F(ConcurrentSavesTest, ProcessesSavingAndLoadingAtOnceAllSucceed) {
    REQUIRE_STAND_IN_HOOKS();
    constexpr int kProcesses = 4;
    FillSet(store(), 0);
    ASSERT_EQ(SaveBoth(store()), 0);
    pid_t children[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int failures = 0;
            CSettingStore own, loaded;
            FillSet(own, p);
            const std::string mine = "Own" + std::to_string(p);
            for (int i = 0; i < 25; ++i) {
                // Nobody else writes this key: what was saved must load back.
                CSettingStore serial;
                serial.SetBinary("serial", &i, sizeof i, SETTING_LONG);
                failures += serial.SaveUserSettings(mine.c_str()) != 0;
                failures += loaded.LoadUserSettings(mine.c_str()) != 0;
                failures +=
                    loaded.GetCount() != 1 || serial.GetAt(0)->Compare(0, loaded.GetAt(0)) != 0;
                failures += SaveBoth(own) != 0;
                failures += loaded.LoadKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER) != 0;
                failures += WhichSet(loaded, kProcesses) < 0;
                failures += loaded.LoadUserSettings("Shared") != 0;
                failures += WhichSet(loaded, kProcesses) < 0;
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process met a failure";
    }
    ExpectCompleteSets(kProcesses, "at the end");
    store().RemoveAll();
    EXPECT_EQ(IntegrityOf(std::getenv("IMAGENH_USER_HIVE")), "ok");
}

} // namespace

#endif
