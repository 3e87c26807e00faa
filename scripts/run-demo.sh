#!/usr/bin/env bash
# The demo against an existing build: scales the bundled sample scan from 300 to 150 dpi and
# says where the result is. Usage: scripts/run-demo.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/bin/imagenh"
out=${IMAGENH_DEMO_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/imagenh-demo.XXXXXX")}
mkdir -p "$out"

"$tool" scale "$root/samples/scan.png" "$out/scan-150dpi.png" --dpi 300:150 --verbose 2>&1
echo "output: $out/scan-150dpi.png"
