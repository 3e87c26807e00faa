#!/usr/bin/env bash
# Every test, from nothing: installs what is missing, builds, runs the suites,
# then the same suites under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install-deps.sh

echo "== build and test (Release)"
scripts/build.sh build -DIMAGENH_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test (AddressSanitizer, UndefinedBehaviorSanitizer)"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DIMAGENH_SANITIZE=address,undefined \
  -DIMAGENH_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== fuzz targets, a few seconds each (scripts/fuzz.sh SECONDS for longer runs)"
scripts/fuzz.sh 4

echo "== Windows leg: imagenh.dll under Wine"
scripts/test-windows.sh

echo "the tool, built and tested: $root/build/bin/imagenh"
