#!/usr/bin/env bash
# Every suite under valgrind's memcheck, once in a while (not in CI: it takes a while).
# Builds a plain Debug build in build-valgrind/ and runs each suite program under memcheck;
# any memory error or definite leak fails the run. The suites' child processes (killed
# saves, concurrent saves, the tool's runs) are checked too; the case that runs its own
# program again from /proc/self/exe (which is valgrind's under memcheck) is left out.
# Usage: scripts/valgrind.sh [SUITE ...]     e.g. scripts/valgrind.sh scaling reliability
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-valgrind
"$root/scripts/install-deps.sh" valgrind
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DIMAGENH_BUILD_BENCH=OFF

suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then
  for program in "$build"/bin/test_*; do suites+=("$(basename "$program" | sed 's/^test_//')"); done
fi
failed=()
for suite in "${suites[@]}"; do
  echo "== $suite under memcheck"
  if ! valgrind --tool=memcheck --leak-check=full \
      --errors-for-leak-kinds=definite --error-exitcode=99 --trace-children=yes \
      --trace-children-skip='/bin/*,/usr/bin/*' --quiet "$build/bin/test_$suite" --gtest_brief=1 \
      --gtest_filter='-SettingsTest.WithoutVersionBlockKeysFallBackBelowWia'; then
    failed+=("$suite")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "memcheck found faults in: ${failed[*]}"
  exit 1
fi
echo "memcheck: every suite clean"
