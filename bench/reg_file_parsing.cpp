// Parsing .reg files whose lines are long: one value of a single hex line of 512 KB and
// of 1 MB, and a file of 8,000 keys, as "settings import" reads them.
#include <benchmark/benchmark.h>

#include <string>

#include "regfile/reg_file.h"

namespace {

std::string HexLine(size_t bytes) {
    std::string file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n\"Big\"=hex:";
    file.reserve(file.size() + bytes * 3);
    for (size_t i = 0; i < bytes; ++i)
        file += i + 1 < bytes ? "5a," : "5a";
    return file + "\r\n";
}

std::string ManyKeys(int keys) {
    std::string file = "REGEDIT4\r\n";
    for (int i = 0; i < keys; ++i)
        file += "\r\n[HKEY_CURRENT_USER\\Software\\Bench\\k" + std::to_string(i) +
                "]\r\n\"v\"=dword:00000001\r\n";
    return file;
}

void Parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        RegFile file;
        RegParseError error;
        if (!ParseRegFile(text, file, error))
            state.SkipWithError(error.message.c_str());
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(text.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void ParseHexLine(benchmark::State& state) {
    Parse(state, HexLine(static_cast<size_t>(state.range(0)) / 3));
}
BENCHMARK(ParseHexLine)->Arg(512 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void ParseManyKeys(benchmark::State& state) {
    Parse(state, ManyKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(ParseManyKeys)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
