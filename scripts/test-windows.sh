#!/usr/bin/env bash
# The Windows leg: cross-builds imagenh.dll and the test suites with mingw-w64 into
# build-windows/ (with imagenh.lib, and the driver and lifetime suites built by clang in
# Microsoft's ABI) and runs the suites under Wine, in a fresh Wine prefix of their own;
# then installs the build and builds and runs the example driver against the install.
# Usage: scripts/test-windows.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
cd "$root"

# clang, lld and llvm build the driver suite the way a driver is built (Microsoft's ABI)
# and imagenh.lib, the import library for Microsoft's linker.
scripts/install-deps.sh cmake g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 googletest \
  clang lld llvm

echo "== cross-build for Windows (mingw-w64)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DIMAGENH_BUILD_TOOL=OFF -DIMAGENH_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

echo "== test under Wine"
WINEPREFIX=$(mktemp -d)/prefix
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$(dirname "$WINEPREFIX")"
}
trap cleanup EXIT
wineboot --init >/dev/null 2>&1
wineserver --wait
# The suites share the prefix's registry and colour directory, so they run one at a time.
ctest --test-dir "$build" --output-on-failure --no-tests=error

echo "== the example driver, built without the Windows SDK against the installed DLL"
install=$(dirname "$WINEPREFIX")/install
cmake --install "$build" --prefix "$install" >/dev/null
# Beside imagenh.dll, where the loader finds it.
examples/msvc-driver/build.sh "$install" "$install/bin" >/dev/null
wine "$install/bin/scan_driver.exe"
