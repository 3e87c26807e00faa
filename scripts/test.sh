#!/usr/bin/env bash
# Every test, from nothing: installs what is missing, checks the formatting, builds with
# warnings as errors (GCC), runs the suites, then the same suites under AddressSanitizer
# and UndefinedBehaviorSanitizer, the threaded suites under ThreadSanitizer (clang,
# warnings as errors), each fuzz target briefly, and the Windows leg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install-deps.sh clang clang-format
# The sanitizer runtimes come with the clang in use, whatever its version.
scripts/install-deps.sh "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"

# A sanitizer's report ends the program with a status of its own, never the 1 or 2 that
# the tool and the suites use for their own failures.
export ASAN_OPTIONS=detect_leaks=1:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87
export TSAN_OPTIONS=halt_on_error=1:exitcode=88:second_deadlock_stack=1

echo "== formatting (.clang-format)"
scripts/check-format.sh

echo "== build and test (Release, GCC, warnings as errors)"
scripts/build.sh build -DIMAGENH_BUILD_BENCH=ON -DIMAGENH_WERROR=ON
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

echo "== build and test (AddressSanitizer, UndefinedBehaviorSanitizer)"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DIMAGENH_SANITIZE=address,undefined \
  -DIMAGENH_BUILD_BENCH=OFF
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

echo "== build and test the threaded suites (ThreadSanitizer, clang, warnings as errors)"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DIMAGENH_SANITIZE=thread -DIMAGENH_WERROR=ON \
  -DIMAGENH_BUILD_BENCH=OFF
# The tool (bands, strips, batches) and the colour suite (the translation memo, transforms
# on several threads) whole; of the others, the cases that run threads or processes at once.
# Not the signals sent during a write: ThreadSanitizer's runtime may run the tool's handler
# in the middle of its own work on an atomic and then wait on itself when the handler
# uses atomics too (seen with clang 14). The other two builds run them.
ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" -L '^(tool|color)$' \
  -E 'SignalDuringWrite'
ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" \
  -R 'ConcurrentSaves|OnDistinctThreads|SeveralThreads'

echo "== fuzz targets, a few seconds each (scripts/fuzz.sh SECONDS for longer runs)"
scripts/fuzz.sh 4

echo "== Windows leg: imagenh.dll under Wine"
scripts/test-windows.sh

echo "the tool, built and tested: $root/build/bin/imagenh"
