#!/usr/bin/env bash
# Line and branch coverage of the library, the stand-in (src/) and the tool (tools/) by the
# test suites, for finding behaviour no test reaches. Not part of CI, and no gate: a figure
# to read, not to reach. Builds with GCC's --coverage in build-coverage/, runs every suite,
# and prints gcovr's summary; the per-file report goes to build-coverage/coverage.txt and
# an HTML one to build-coverage/coverage/index.html.
# Usage: scripts/coverage.sh [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-coverage
jobs=${1:-$(nproc)}
"$root/scripts/install-deps.sh" gcovr
# Counters are updated atomically, since the suites run threads.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DIMAGENH_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  "-DCMAKE_C_FLAGS=--coverage -fprofile-update=atomic" \
  "-DCMAKE_CXX_FLAGS=--coverage -fprofile-update=atomic" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" --no-tests=error -j"$jobs" >"$build/ctest.log" || {
  tail -n 30 "$build/ctest.log"
  exit 1
}
mkdir -p "$build/coverage"
# Branches the compiler adds for exceptions (the code throws none of its own) and on lines
# with no code of their own are left out.
gcovr --root "$root" --object-directory "$build" --filter "$root/src/" --filter "$root/tools/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --txt "$build/coverage.txt" --html-details "$build/coverage/index.html" \
  --print-summary -j"$jobs" | tail -n 3
