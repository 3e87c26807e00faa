#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for SECONDS (default 60) from its seed corpus in fuzz/corpus/.
# Findings go to build-fuzz/findings/; new inputs to build-fuzz/corpus/ (the seeds stay as
# they are). Prints executions per target. Exit status 1 when any target found a fault.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$root/build-fuzz
"$root/scripts/install-deps.sh" clang
# libFuzzer and the sanitizer runtimes come with the clang in use, whatever its version.
clang_major=$(clang -dumpversion | cut -d. -f1)
"$root/scripts/install-deps.sh" "libclang-rt-$clang_major-dev"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DIMAGENH_FUZZ=ON \
  -DIMAGENH_SANITIZE=address,undefined -DBUILD_TESTING=OFF -DIMAGENH_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
mkdir -p "$build/findings"
failed=0
for target in "${targets[@]}"; do
  dictionary=()
  [ -f "$root/fuzz/$target.dict" ] && dictionary=(-dict="$root/fuzz/$target.dict")
  mkdir -p "$build/corpus/$target"
  log=$build/findings/$target.log
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
       "${dictionary[@]}" "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf '%-14s %10s executions in %ss\n' "$target" "$runs" "$seconds"
  else
    echo "$target: FAILED, see $log"
    tail -n 30 "$log"
    failed=1
  fi
done
exit $failed
