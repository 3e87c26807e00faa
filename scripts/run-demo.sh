#!/usr/bin/env bash
# The demo against an existing build: sets up a demo device in a temporary place (its
# settings from samples/demo-device.reg, its scanner profile samples/demo-scanner.icc),
# then processes the bundled sample scan as the device's driver would: from 300 to 150 dpi,
# colour-matched from the scanner profile to sRGB. Usage: scripts/run-demo.sh [BUILD_DIR]
# The output goes to a new temporary folder, or to IMAGENH_DEMO_OUT when set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/bin/imagenh"
out=${IMAGENH_DEMO_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/imagenh-demo.XXXXXX")}
mkdir -p "$out"

# The demo device lives beside the output, never in the user's own settings.
export IMAGENH_MACHINE_HIVE="$out/device/machine.hive"
export IMAGENH_USER_HIVE="$out/device/user.hive"
export IMAGENH_COLOR_DIR="$out/device/color"
rm -rf "$out/device"
mkdir -p "$out/device/color"

step() {
  printf '\n$ imagenh'
  printf ' %q' "$@"
  printf '\n'
  "$tool" "$@" 2>&1
}
# Printed as they are set, so that each command shown below works when pasted after them.
echo "Demo device in $out/device; the commands below run in a shell after:"
printf 'export PATH=%q:"$PATH"\n' "$build/bin"
for variable in IMAGENH_MACHINE_HIVE IMAGENH_USER_HIVE IMAGENH_COLOR_DIR; do
  printf 'export %s=%q\n' "$variable" "${!variable}"
done
step settings import "$root/samples/demo-device.reg"
step settings list Demo
step profiles install "$root/samples/demo-scanner.icc"
step profiles list
step process "$root/samples/scan.png" "$out/scan-150dpi.png" --dpi 300:150 \
  --device Demo --name "Demo Scanner" --verbose
echo
echo "output: $out/scan-150dpi.png"
echo "the tool: $tool"
