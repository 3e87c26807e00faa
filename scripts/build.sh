#!/usr/bin/env bash
# Configures and builds into a build folder (default: build/), with the test suites (a
# folder once configured without them gets them again; pass -DBUILD_TESTING=OFF to leave
# them out).
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
