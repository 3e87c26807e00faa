#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, and scales
# the sample scan to half its size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build >/dev/null
out=$(mktemp -d)/sample-half.png
build/bin/imagenh scale samples/scan.png "$out" --percent 50
echo "scaled samples/scan.png to $out"
