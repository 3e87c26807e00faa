#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, and runs the demo
# (scripts/run-demo.sh) against the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build >/dev/null
exec scripts/run-demo.sh build
