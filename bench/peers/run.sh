#!/usr/bin/env bash
# Installs the peer resizers from Debian, builds the comparison program, runs our Scale
# beside them on every workload and draws the chart.
# Usage: bench/peers/run.sh [--repeat N] [--rows W1,W3,...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-peers

"$root/scripts/install-deps.sh" libopencv-dev libvips-dev python3-pil libstb-dev python3-matplotlib
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
"$build/compare" --pillow-worker "$here/pillow_worker.py" --csv "$build/peers.csv" "$@"
mkdir -p "$root/docs"
/usr/bin/python3 "$here/chart.py" "$build/peers.csv" "$root/docs/peers.png"
echo "chart: docs/peers.png"
