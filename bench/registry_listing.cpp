// Listing every value of a key as the tool's "settings list" does: RegEnumValueA for each
// position, then RegQueryValueExA for the value's data, through one handle. Then the
// setting store's load of such a key (what Initialize does with a device key), and
// the creation of many keys in one transaction (what "settings import" does).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "settings/setting_store.h"
#include "temporary_hives.h"
#include "win32.h"

namespace {

constexpr const char* kKey = "Software\\ImagenhBench\\Listing";

// A key of count values, 16 to 40 bytes of text each, in hives of their own.
void FillKey(int count) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                    nullptr);
    for (int i = 0; i < count; ++i) {
        std::string name = "Setting" + std::to_string(i);
        std::string text(16 + i % 25, static_cast<char>('a' + i % 26));
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
    }
    RegCloseKey(key);
}

void ListValues(benchmark::State& state) {
    TemporaryHives hives;
    const int count = static_cast<int>(state.range(0));
    FillKey(count);
    for (auto _ : state) {
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
        int listed = 0;
        std::vector<BYTE> data(64);
        for (DWORD index = 0;; ++index) {
            char name[260];
            DWORD length = sizeof name;
            if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            DWORD type = 0, size = static_cast<DWORD>(data.size());
            RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
            ++listed;
        }
        RegCloseKey(key);
        if (listed != count)
            state.SkipWithError("not every value was listed");
        benchmark::DoNotOptimize(listed);
    }
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(ListValues)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Software\ImagenhBench\Listing as the store's three-level load reads it.
void LoadValues(benchmark::State& state) {
    TemporaryHives hives;
    const int count = static_cast<int>(state.range(0));
    FillKey(count);
    for (auto _ : state) {
        CSettingStore store;
        if (store.LoadKey("ImagenhBench", "Listing", "", HKEY_CURRENT_USER) != 0 ||
            store.GetCount() != count)
            state.SkipWithError("not every value was loaded");
    }
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(LoadValues)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// count keys below one parent, each with one value, made and committed in one transaction.
void CreateKeysInOneTransaction(benchmark::State& state) {
    TemporaryHives hives;
    const int count = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
        std::string parent = "Software\\ImagenhBench\\Round" + std::to_string(round++) + "\\";
        bool failed = false;
        for (int i = 0; i < count && !failed; ++i) {
            HKEY key = nullptr;
            DWORD one = 1;
            failed =
                RegCreateKeyTransactedA(HKEY_CURRENT_USER, (parent + std::to_string(i)).c_str(), 0,
                                        nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr,
                                        transaction, nullptr) != ERROR_SUCCESS ||
                RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4) !=
                    ERROR_SUCCESS ||
                RegCloseKey(key) != ERROR_SUCCESS;
        }
        if (failed || !CommitTransaction(transaction))
            state.SkipWithError("the keys were not made");
        CloseHandle(transaction);
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(CreateKeysInOneTransaction)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
