// Saves killed at random moments, and several processes saving and loading one key at
// once, for a fixed count and for a few seconds. All need processes of their own, so
// they run under the stand-in only.
#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "figures.h"
#include "hive_integrity.h"
#include "settings_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// One complete set of settings; sets differ in names, kinds and count.
void FillSet(CSettingStore& store, int set) {
    // Clears the store first, so the count is that of the set alone: 5 values for set 0, 8 for set
    // 1, 11 for set 2.
    store.RemoveAll();
    int count = 5 + 3 * set;
    for (int i = 0; i < count; ++i) {
        std::string name = "s" + std::to_string(set) + "v" + std::to_string(i);
        // The letter gives the set and the length gives the place: s1v2 holds 42 times "b". A key
        // mixed from two saves therefore matches no set.
        std::string text(40 + i, static_cast<char>('a' + set));
        store.SetString(name.c_str(), text.c_str(), SETTING_STRING);
    }
}

// The set a loaded store holds, or -1 when it is no complete set.
int WhichSet(CSettingStore& loaded, int sets) {
    // Rebuilds each candidate with FillSet and compares it, so the rules for a set stand in one
    // place only.
    for (int set = 0; set < sets; ++set) {
        CSettingStore expected;
        FillSet(expected, set);
        // Equal counts also keep GetAt(i) below within both stores.
        if (expected.GetCount() != loaded.GetCount())
            continue;
        bool same = true;
        // Compares by position, so a set is found only if the values come back in the order
        // FillSet added them.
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
    // An empty store ends here too, since the smallest set has 5 values.
    return -1;
}

// Works on two keys, one written through SaveKey and one through SaveUserSettings, so that both
// ways of saving meet the same kills and the same competition.
class ConcurrentSavesTest : public SettingsTest {
  protected:
    // The second save runs even if the first failed; the result is the first nonzero code, or 0
    // when both succeeded.
    static LONG SaveBoth(CSettingStore& store) {
        LONG plain = store.SaveKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER);
        LONG device = store.SaveUserSettings("Shared");
        return plain != 0 ? plain : device;
    }
    // Loads both keys; each must hold one complete set.
    void ExpectCompleteSets(int sets, const std::string& when) {
        // Loads into the fixture's own store and so replaces what it held. A failed ASSERT leaves
        // only this helper, so a caller that loops has to look at HasFailure() itself.
        ASSERT_EQ(store().LoadKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER), 0) << when;
        EXPECT_GE(WhichSet(store(), sets), 0) << when;
        ASSERT_EQ(store().LoadUserSettings("Shared"), 0) << when;
        EXPECT_GE(WhichSet(store(), sets), 0) << when;
    }
};

// Each round lets a child save without pause, kills it after a random delay and checks both keys
// from the parent.
TEST_F(ConcurrentSavesTest, KilledSaveLeavesTheOldOrTheNewSetWhole) {
    REQUIRE_STAND_IN_HOOKS();
    // Set 0 is in place before the first kill, so a child that dies before finishing any save
    // still leaves a complete set to find.
    FillSet(store(), 0);
    ASSERT_EQ(SaveBoth(store()), 0);
    // The fixed seed repeats the same delays in each run; where in a save the kill lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    // In microseconds, so a child lives for at most about 4 ms after the fork, plus scheduling.
    std::uniform_int_distribution<int> moment(0, 4000);
    int kills = 0;
    for (int round = 0; round < 200; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this block: it alternates sets 1 and 2, of 8 and 11 values, until
        // the signal ends it. Successive saves differ in names and count, so a half replaced key
        // cannot pass for either.
        if (child == 0) {
            CSettingStore sets[2];
            FillSet(sets[0], 1);
            FillSet(sets[1], 2);
            for (int i = 0;; ++i)
                SaveBoth(sets[i % 2]);
        }
        usleep(static_cast<useconds_t>(moment(random)));
        // SIGKILL cannot be caught, so no destructor or handler of the child gets to finish or
        // undo the save.
        kill(child, SIGKILL);
        int status = 0;
        // Waiting here makes sure the child is gone before the parent loads, and leaves no zombie
        // behind.
        waitpid(child, &status, 0);
        kills += WIFSIGNALED(status);
        ExpectCompleteSets(3, "after kill " + std::to_string(round));
        if (HasFailure())
            break;
    }
    store().RemoveAll();
    EXPECT_EQ(HiveIntegrity(std::getenv("IMAGENH_USER_HIVE")), "ok");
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
            // Failures are counted by hand, because a failed EXPECT in a forked child would be
            // recorded only in the child's copy of the test state.
            int failures = 0;
            CSettingStore own, loaded;
            FillSet(own, p);
            const std::string mine = "Own" + std::to_string(p);
            for (int i = 0; i < 25; ++i) {
                // Nobody else writes this key: what was saved must load back.
                CSettingStore serial;
                // The round number is the value, so a load that returned the previous round's save
                // would differ.
                serial.SetBinary("serial", &i, sizeof i, SETTING_LONG);
                failures += serial.SaveUserSettings(mine.c_str()) != 0;
                failures += loaded.LoadUserSettings(mine.c_str()) != 0;
                failures +=
                    loaded.GetCount() != 1 || serial.GetAt(0)->Compare(0, loaded.GetAt(0)) != 0;
                failures += SaveBoth(own) != 0;
                failures += loaded.LoadKey("Quarnel", "WIA", "Plain", HKEY_CURRENT_USER) != 0;
                // Any of the four sets will do, as another process may have saved since; only a
                // mixture or a partial set fails.
                failures += WhichSet(loaded, kProcesses) < 0;
                failures += loaded.LoadUserSettings("Shared") != 0;
                failures += WhichSet(loaded, kProcesses) < 0;
            }
            // _exit skips the exit handlers and stream buffers inherited from the parent. The
            // count is reduced to 0 or 1 because an exit status keeps 8 bits, and 256 failures
            // would read as 0.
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
    EXPECT_EQ(HiveIntegrity(std::getenv("IMAGENH_USER_HIVE")), "ok");
}

// What one of the timed processes did, sent to the parent through a pipe.
struct Tally {
    // Holds plain numbers and no pointers, so its bytes mean the same in the parent.
    uint64_t saves = 0, loads = 0, failedCalls = 0, tornSets = 0, lostSaves = 0;
};

// Also the number of sets given to WhichSet, so each process number has a set of its own, up to
// set 7 with 26 values.
constexpr int kTimedProcesses = 8;

// Saves serial into the process's own device key, which no other process writes, and
// loads it back: a save that was acknowledged but did not reach the hive shows here.
bool SerialLoadsBack(const std::string& device, uint64_t serial, Tally& tally) {
    CSettingStore mine, loaded;
    mine.SetBinary("serial", &serial, sizeof serial, SETTING_BINARY);
    if (mine.SaveUserSettings(device.c_str()) != 0) {
        ++tally.failedCalls;
        // Already counted as a failed call, so it is not reported as a lost save as well. A failed
        // load, in contrast, leaves data null and counts as lost.
        return true;
    }
    BYTE* data = loaded.LoadUserSettings(device.c_str()) == 0 ? loaded.GetData("serial") : nullptr;
    return data && loaded.GetSize("serial") == sizeof serial &&
           std::memcmp(data, &serial, sizeof serial) == 0;
}

Tally SaveAndLoadFor(std::chrono::seconds duration, int set) {
    Tally tally;
    CSettingStore own, loaded;
    FillSet(own, set);
    const std::string device = "Own" + std::to_string(set);
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        // tally.saves doubles as the serial and rises by one each round, so an older save that
        // comes back is noticed.
        tally.lostSaves += !SerialLoadsBack(device, tally.saves, tally);
        tally.failedCalls += own.SaveUserSettings("Shared") != 0;
        ++tally.saves;
        tally.failedCalls += loaded.LoadUserSettings("Shared") != 0;
        tally.tornSets += WhichSet(loaded, kTimedProcesses) < 0;
        ++tally.loads;
    }
    return tally;
}

TEST_F(ConcurrentSavesTest, EightProcessesSaveAndLoadOneKeyWithoutAFailureOrATornSet) {
    REQUIRE_STAND_IN_HOOKS();
    FillSet(store(), 0);
    ASSERT_EQ(store().SaveUserSettings("Shared"), 0);
    int pipes[kTimedProcesses][2];
    pid_t children[kTimedProcesses];
    for (int p = 0; p < kTimedProcesses; ++p) {
        // The pipe must exist before the fork to be shared. The parent closes its write end before
        // the next fork, so no later child holds it, and a child that dies early gives end of file
        // here, not an endless read.
        ASSERT_EQ(::pipe(pipes[p]), 0);
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            const Tally tally = SaveAndLoadFor(std::chrono::seconds(3), p);
            const bool sent = ::write(pipes[p][1], &tally, sizeof tally) == sizeof tally;
            ::_exit(sent ? 0 : 1);
        }
        ::close(pipes[p][1]);
    }
    Tally all;
    for (int p = 0; p < kTimedProcesses; ++p) {
        Tally tally;
        // Blocks until the child has finished its three seconds; children that finish earlier
        // leave their tally waiting in their own pipe.
        EXPECT_EQ(::read(pipes[p][0], &tally, sizeof tally), ssize_t(sizeof tally))
            << "process " << p;
        ::close(pipes[p][0]);
        int status = 0;
        ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << p;
        // Without a single completed round the zero failure counts below would prove nothing.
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
    ASSERT_EQ(store().LoadUserSettings("Shared"), 0);
    EXPECT_GE(WhichSet(store(), kTimedProcesses), 0);
    store().RemoveAll();
    EXPECT_EQ(HiveIntegrity(std::getenv("IMAGENH_USER_HIVE")), "ok");
    ReportFigure("concurrent processes", kTimedProcesses);
    ReportFigure("concurrent saves", all.saves);
    ReportFigure("concurrent loads", all.loads);
    ReportFigure("concurrent failed calls", all.failedCalls);
    ReportFigure("concurrent torn sets", all.tornSets);
    ReportFigure("concurrent lost saves", all.lostSaves);
}

} // namespace

#endif
