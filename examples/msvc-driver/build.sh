#!/usr/bin/env bash
# Builds scan_driver.exe the way a driver is built, on a machine without the Windows
# SDK: clang in Microsoft's C++ ABI, no C runtime, linked by lld-link against
# imagenh.lib and mingw-w64's import library of kernel32.
# Usage: examples/msvc-driver/build.sh PREFIX [OUT_DIR]
#   PREFIX   where imagenh is installed (include/imagenh/imagenh.h, lib/imagenh.lib)
#   OUT_DIR  where scan_driver.exe goes (default: the current folder)
# Debian: clang (or clang-14), lld (lld-link or lld-link-14), mingw-w64-x86-64-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(cd "${1:?usage: build.sh PREFIX [OUT_DIR]}" && pwd)
out=${2:-.}
mkdir -p "$out"

pick() {
  for name in "$@"; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return
    fi
  done
  echo "none of $* found" >&2
  exit 1
}
clang=$(pick clang++ clang++-14)
lld_link=$(pick lld-link lld-link-14)
kernel32=${KERNEL32_LIB:-/usr/x86_64-w64-mingw32/lib/libkernel32.a}

# No SDK, no C runtime: the small windows.h and the runtime pieces come from no-sdk/.
flags=(--target=x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra
  -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-stack-protector -mno-stack-arg-probe
  -I"$here/no-sdk" -I"$prefix/include/imagenh")
objects=()
for source in "$here/scan_driver.cpp" "$here/no-sdk/driver_runtime.cpp"; do
  object="$out/$(basename "$source" .cpp).obj"
  "$clang" "${flags[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
"$lld_link" /nologo /entry:DriverEntry /subsystem:console /nodefaultlib \
  /out:"$out/scan_driver.exe" "${objects[@]}" "$prefix/lib/imagenh.lib" "$kernel32"
echo "$out/scan_driver.exe"
