#!/usr/bin/env bash
# Makes the A4 600 dpi page and the scanner's profile, sets up a device for them, and runs
# imagenh and the libvips program on the page side by side: at the default threads, then
# single-threaded (-j 1 against VIPS_CONCURRENCY=1). Prints the median wall time of each,
# their ratio, peak memory and the size of the files they write, as a Markdown table.
# Usage: bench/page/run.sh [--repeat N]     (N runs of each, alternating; default 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-page
repeat=3
if [ "${1:-}" = "--repeat" ]; then repeat=$2; fi

"$root/scripts/install-deps.sh" libvips-dev time
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null 2>&1 || cmake --build "$build" # shows the errors

work=$build/run
rm -rf "$work"
mkdir -p "$work"
export IMAGENH_MACHINE_HIVE=$work/machine.hive IMAGENH_USER_HIVE=$work/user.hive
export IMAGENH_COLOR_DIR=$work/color
mkdir -p "$IMAGENH_COLOR_DIR"
tool=$build/bin/imagenh
vips=$build/bin/vips_page
"$build/bin/make_page" "$work/page.tif" "$work/scanner.icc"
printf 'REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\D]\n"ProductId"="VN5Q"\n' \
  >"$work/device.reg"
"$tool" settings import "$work/device.reg" >/dev/null
"$tool" profiles install "$work/scanner.icc" >/dev/null 2>"$work/stderr" ||
  { cat "$work/stderr" >&2; exit 1; }
destination="$IMAGENH_COLOR_DIR/sRGB Color Space Profile.icm"

# One run: appends "SECONDS PEAK_KIB" to the file named first.
measure() {
  local log=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
  cat "$work/time" >>"$log"
}
# The median of a column of a log.
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

# Decoded sizes: 4960 x 7016 source and 2480 x 3508 result, 3 bytes a pixel.
source_bytes=$((4960 * 7016 * 3))
result_bytes=$((2480 * 3508 * 3))

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, libvips $(pkg-config --modversion vips)," \
  "median of $repeat runs"
echo
echo "| Job | Threads | imagenh s | libvips s | Ratio | imagenh peak MB | libvips peak MB | imagenh file MB | libvips file MB |"
echo "|---|---|---|---|---|---|---|---|---|"
for threads in default 1; do
  for job in process match; do
    ours=(--quiet)
    [ "$threads" = 1 ] && ours+=(-j 1)
    scale=()
    [ "$job" = process ] && scale=(--dpi 600:300)
    theirs=(env)
    [ "$threads" = 1 ] && theirs+=(VIPS_CONCURRENCY=1)
    : >"$work/ours.log"
    : >"$work/theirs.log"
    for run in $(seq "$repeat"); do
      # Each goes first every other run.
      first=$((run % 2))
      for turn in 0 1; do
        if [ "$turn" = "$first" ]; then
          measure "$work/ours.log" "$tool" "$job" "$work/page.tif" "$work/ours.tif" "${scale[@]}" \
            --device D "${ours[@]}"
        else
          measure "$work/theirs.log" "${theirs[@]}" "$vips" "$job" "$work/page.tif" \
            "$work/theirs.tif" "$work/scanner.icc" "$destination"
        fi
      done
    done
    ours_s=$(median "$work/ours.log" 1)
    theirs_s=$(median "$work/theirs.log" 1)
    ours_kib=$(median "$work/ours.log" 2)
    theirs_kib=$(median "$work/theirs.log" 2)
    ratio=$(awk -v a="$ours_s" -v b="$theirs_s" 'BEGIN { printf "%.2f", a / b }')
    echo "| $job | $threads | $ours_s | $theirs_s | $ratio | $(megabytes $((ours_kib * 1024))) |" \
      "$(megabytes $((theirs_kib * 1024))) | $(megabytes "$(stat -c %s "$work/ours.tif")") |" \
      "$(megabytes "$(stat -c %s "$work/theirs.tif")") |"
  done
done
echo
echo "Decoded source $(megabytes $source_bytes) MB, process result $(megabytes $result_bytes) MB:" \
  "the bound on process's peak, 1.15 x their sum, is $(megabytes $((source_bytes * 115 / 100 + result_bytes * 115 / 100))) MB."
