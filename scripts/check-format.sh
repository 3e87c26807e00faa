#!/usr/bin/env bash
# Checks that the project's C and C++ sources are formatted as .clang-format says; lists
# each file that differs and exits 1 when any does. `clang-format -i FILE` formats one.
# Usage: scripts/check-format.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o -type f \( -name '*.c' -o -name '*.cpp' \
    -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -ne 0 ]; then
  printf 'not formatted as .clang-format says (%d of %d files):\n' "${#unformatted[@]}" "${#files[@]}"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
