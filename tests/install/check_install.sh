#!/bin/sh
# Installs the build into a scratch prefix, then builds and runs the example driver against
# the installed package only: once with pkg-config, once with find_package.
# Usage: check_install.sh BUILD_DIR EXAMPLES_DIR CXX
set -eu
build=$1
examples=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/imagenh/imagenh.h include/imagenh/win32_types.h lib/pkgconfig/imagenh.pc \
            lib/cmake/imagenh/imagenhConfig.cmake bin/imagenh; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046 # the flags are meant to split into words
"$cxx" -std=c++17 -Wall -Wextra -Werror -o "$work/example" "$examples/scale_records.cpp" \
  $(pkg-config --cflags --libs imagenh)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir imagenh)" "$work/example"

cmake -S "$examples" -B "$work/cmake-example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/cmake-example" >/dev/null
"$work/cmake-example/scale_records" >/dev/null

"$prefix/bin/imagenh" --version
