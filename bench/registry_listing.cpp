// Listing every value of a key as the tool's "settings list" does: RegEnumValueA for each
// position, then RegQueryValueExA for the value's data, through one handle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scratch_directory.h"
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
    ScratchDirectory folder;
    ScopedEnvironment user("IMAGENH_USER_HIVE", (folder.path() / "user.hive").string());
    ScopedEnvironment machine("IMAGENH_MACHINE_HIVE", (folder.path() / "machine.hive").string());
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

} // namespace

BENCHMARK_MAIN();
