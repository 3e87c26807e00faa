#!/bin/sh
# Installs the build into a scratch prefix and checks that it holds exactly the interface:
# the libraries export only their own names, nothing test-only is installed, the example
# driver builds and runs against the installed package (with pkg-config and with
# find_package), and so does the tool, configured as a project of its own.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR CXX
set -eu
build=$1
source=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/imagenh/imagenh.h include/imagenh/win32.h include/imagenh/win32_types.h \
            lib/libimagenh.so lib/libimagenh_win32.so lib/pkgconfig/imagenh.pc \
            lib/cmake/imagenh/imagenhConfig.cmake bin/imagenh; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
unexpected=$(cd "$prefix" && find . -name '*testing*' -o -name 'test_*' -o -name '*.a')
[ -z "$unexpected" ] || { echo "test-only files installed: $unexpected"; exit 1; }

# The stand-in exports the names of its export map, and no other.
nm -D --defined-only "$prefix/lib/libimagenh_win32.so" | awk '{print $3}' | sort >"$work/exported"
sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$source/src/platform/exports.map" | sort >"$work/expected"
diff -u "$work/expected" "$work/exported" || { echo "libimagenh_win32.so exports other names"; exit 1; }

# The SANE backend, where it is built: in <libdir>/sane/, exporting only its entry points,
# and finding the library from there.
if [ -e "$build/lib/sane/libsane-imagenh.so.1" ]; then
  backend="$prefix/lib/sane/libsane-imagenh.so.1"
  [ -e "$backend" ] || { echo "not installed: lib/sane/libsane-imagenh.so.1"; exit 1; }
  other=$(nm -D --defined-only "$backend" | awk '{print $3}' | grep -v '^sane_imagenh_' || true)
  [ -z "$other" ] || { echo "libsane-imagenh.so.1 exports other names: $other"; exit 1; }
  if env -u LD_LIBRARY_PATH ldd "$backend" | grep -q 'not found'; then
    echo "libsane-imagenh.so.1 does not find its libraries"; exit 1
  fi
fi

# Each component installs its own part: the runtime has the libraries and nothing else.
cmake --install "$build" --prefix "$work/runtime" --component runtime >/dev/null
runtime=$(cd "$work/runtime" && find . -type f | sort | tr '\n' ' ')
case "$runtime" in
  *include*|*pkgconfig*|*cmake*|*bin/*) echo "runtime component holds more: $runtime"; exit 1 ;;
esac

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046 # the flags are meant to split into words
"$cxx" -std=c++17 -Wall -Wextra -Werror -o "$work/example" "$source/examples/scale_records.cpp" \
  $(pkg-config --cflags --libs imagenh)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir imagenh)" "$work/example"

cmake -S "$source/examples" -B "$work/cmake-example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/cmake-example" >/dev/null
"$work/cmake-example/scale_records" >/dev/null

"$prefix/bin/imagenh" --version

cmake -S "$source/tools/imagenh" -B "$work/tool" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/tool" -j"$(nproc)" >/dev/null
cmake --install "$work/tool" --prefix "$work/tool-prefix" >/dev/null
"$work/tool/imagenh" --version
"$work/tool-prefix/bin/imagenh" profiles --help >/dev/null
