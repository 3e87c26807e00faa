// Eight processes saving and loading one device key at once for a few seconds: no call
// fails, every load finds one process's set whole, every save into a process's own key
// loads back, and the hive stays sound. Needs processes of its own, so it runs under
// the stand-in only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "settings/setting_store.h"
#include "temporary_hives.h"

namespace {

constexpr int kProcesses = 8;
constexpr auto kDuration = std::chrono::seconds(3);

// Set s: 4 + 2s values whose names, kinds, sizes and bytes all say s.
void FillSet(CSettingStore& store, int set) {
    store.RemoveAll();
    for (int i = 0; i < 4 + 2 * set; ++i) {
        const std::string name = "p" + std::to_string(set) + "-" + std::to_string(i);
        const std::string bytes(16 + i + set, static_cast<char>('A' + set));
        store.SetBinary(name.c_str(), bytes.data(), static_cast<LONG>(bytes.size()),
                        i % 2 ? SETTING_BINARY : SETTING_STRING);
    }
}

// A text comes back with the zero the registry adds after a text saved without one.
bool SameSize(CSettingValue* have, CSettingValue* want) {
    LONG added = want->GetKind() == SETTING_STRING ? 1 : 0;
    return have->GetSize() == want->GetSize() + added;
}

bool HoldsSet(CSettingStore& loaded, int set) {
    CSettingStore expected;
    FillSet(expected, set);
    if (loaded.GetCount() != expected.GetCount())
        return false;
    for (LONG i = 0; i < loaded.GetCount(); ++i) {
        CSettingValue* have = loaded.GetAt(i);
        CSettingValue* want = expected.GetAt(i);
        if (std::string(have->GetName()) != want->GetName() || !SameSize(have, want) ||
            have->Compare(0, want) != 0)
            return false;
    }
    return true;
}

bool HoldsSomeSet(CSettingStore& loaded) {
    for (int set = 0; set < kProcesses; ++set) {
        if (HoldsSet(loaded, set))
            return true;
    }
    return false;
}

std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return verdict;
}

// What one process did, sent to the parent through a pipe.
struct Tally {
    uint64_t saves = 0, loads = 0, failedCalls = 0, tornSets = 0, lostSaves = 0;
};

// Saves serial into the process's own device key, which no other process writes, and
// loads it back: a save that was acknowledged but did not reach the hive shows here.
bool SerialLoadsBack(const std::string& device, uint64_t serial, Tally& tally) {
    CSettingStore mine, loaded;
    mine.SetBinary("serial", &serial, sizeof serial, SETTING_BINARY);
    if (mine.SaveUserSettings(device.c_str()) != 0) {
        ++tally.failedCalls;
        return true;
    }
    BYTE* data = loaded.LoadUserSettings(device.c_str()) == 0 ? loaded.GetData("serial") : nullptr;
    return data && loaded.GetSize("serial") == sizeof serial &&
           std::memcmp(data, &serial, sizeof serial) == 0;
}

Tally SaveAndLoad(int set) {
    Tally tally;
    CSettingStore own, loaded;
    FillSet(own, set);
    const std::string device = "Own" + std::to_string(set);
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end) {
        tally.lostSaves += !SerialLoadsBack(device, tally.saves, tally);
        tally.failedCalls += own.SaveUserSettings("Shared") != 0;
        ++tally.saves;
        tally.failedCalls += loaded.LoadUserSettings("Shared") != 0;
        tally.tornSets += !HoldsSomeSet(loaded);
        ++tally.loads;
    }
    return tally;
}

TEST(ConcurrentSettings, EightProcessesSaveAndLoadOneKeyWithoutAFailureOrATornSet) {
    TemporaryHives hives;
    {
        CSettingStore first;
        FillSet(first, 0);
        ASSERT_EQ(first.SaveUserSettings("Shared"), 0);
    }
    int pipes[kProcesses][2];
    pid_t children[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        ASSERT_EQ(::pipe(pipes[p]), 0);
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            const Tally tally = SaveAndLoad(p);
            const bool sent = ::write(pipes[p][1], &tally, sizeof tally) == sizeof tally;
            ::_exit(sent ? 0 : 1);
        }
        ::close(pipes[p][1]);
    }
    Tally all;
    for (int p = 0; p < kProcesses; ++p) {
        Tally tally;
        EXPECT_EQ(::read(pipes[p][0], &tally, sizeof tally), ssize_t(sizeof tally)) << "process " << p;
        ::close(pipes[p][0]);
        int status = 0;
        ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << p;
        EXPECT_GT(tally.saves, 0u) << "process " << p;
        all.saves += tally.saves;
        all.loads += tally.loads;
        all.failedCalls += tally.failedCalls;
        all.tornSets += tally.tornSets;
        all.lostSaves += tally.lostSaves;
    }
    EXPECT_EQ(all.failedCalls, 0u);
    EXPECT_EQ(all.tornSets, 0u);
    EXPECT_EQ(all.lostSaves, 0u);
    CSettingStore last;
    ASSERT_EQ(last.LoadUserSettings("Shared"), 0);
    EXPECT_TRUE(HoldsSomeSet(last));
    EXPECT_EQ(IntegrityOf(hives.UserHive().string()), "ok");
    ReportFigure("concurrent processes", kProcesses);
    ReportFigure("concurrent saves", all.saves);
    ReportFigure("concurrent loads", all.loads);
    ReportFigure("concurrent failed calls", all.failedCalls);
    ReportFigure("concurrent torn sets", all.tornSets);
    ReportFigure("concurrent lost saves", all.lostSaves);
}

} // namespace

#endif
