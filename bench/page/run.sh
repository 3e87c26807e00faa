#!/usr/bin/env bash
# Makes the A4 600 dpi pages and the scanner's profiles, sets up a device for them, and
# runs imagenh and the libvips program side by side on every page with each profile: at
# the default threads, then single-threaded (-j 1 against VIPS_CONCURRENCY=1). Both write
# uncompressed TIFF, so only the work is timed. Prints the median wall time of each, their
# ratio and peak memory, as a Markdown table. imagenh syncs a file to its disk before it
# replaces the old one, and libvips does not: the libvips program is also timed syncing its
# file once saved, with imagenh's ratio to that.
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
tool=$build/bin/imagenh
vips=$build/bin/vips_page
"$build/bin/make_page" "$work"
printf 'REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quarnel\\WIA\\1.2\\Devices\\D]\n"ProductId"="VN5Q"\n' \
  >"$work/device.reg"
"$tool" settings import "$work/device.reg" >/dev/null
# One colour directory for each profile, both of the model the device looks for.
for profile in matrix lut; do
  mkdir -p "$work/color-$profile"
  IMAGENH_COLOR_DIR=$work/color-$profile "$tool" profiles install "$work/$profile.icc" \
    >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
done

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
megabytes() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1e6 }'; }

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, libvips $(pkg-config --modversion vips)," \
  "median of $repeat runs, uncompressed TIFF on both sides"
echo
echo "| Page | Profile | Job | Threads | imagenh s | libvips s | Ratio | libvips synced s | Ratio to synced | imagenh peak MB | libvips peak MB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for page in clean noisy deep noise; do
  depth=8
  [ "$page" = deep ] && depth=16
  for profile in matrix lut; do
    destination="$work/color-$profile/sRGB Color Space Profile.icm"
    for threads in default 1; do
      for job in match process; do
        ours=(env "IMAGENH_COLOR_DIR=$work/color-$profile" "$tool" "$job" "$work/$page.tif"
          "$work/ours.tif" --device D --compression none --quiet)
        [ "$threads" = 1 ] && ours+=(-j 1)
        [ "$job" = process ] && ours+=(--dpi 600:300)
        theirs=(env)
        [ "$threads" = 1 ] && theirs+=(VIPS_CONCURRENCY=1)
        theirs+=("$vips" "$job" "$work/$page.tif" "$work/theirs.tif" "$work/$profile.icc"
          "$destination" "$depth")
        : >"$work/ours.log"
        : >"$work/theirs.log"
        : >"$work/synced.log"
        for run in $(seq "$repeat"); do
          # Each goes first every other run.
          if [ $((run % 2)) = 1 ]; then
            measure "$work/ours.log" "${ours[@]}"
            measure "$work/theirs.log" "${theirs[@]}"
            measure "$work/synced.log" "${theirs[@]}" synced
          else
            measure "$work/synced.log" "${theirs[@]}" synced
            measure "$work/theirs.log" "${theirs[@]}"
            measure "$work/ours.log" "${ours[@]}"
          fi
        done
        ours_s=$(median "$work/ours.log" 1)
        theirs_s=$(median "$work/theirs.log" 1)
        synced_s=$(median "$work/synced.log" 1)
        ratio=$(awk -v a="$ours_s" -v b="$theirs_s" 'BEGIN { printf "%.2f", a / b }')
        synced_ratio=$(awk -v a="$ours_s" -v b="$synced_s" 'BEGIN { printf "%.2f", a / b }')
        echo "| $page | $profile | $job | $threads | $ours_s | $theirs_s | $ratio | $synced_s |" \
          "$synced_ratio |" \
          "$(megabytes $(($(median "$work/ours.log" 2) * 1024))) |" \
          "$(megabytes $(($(median "$work/theirs.log" 2) * 1024))) |"
      done
    done
  done
done
echo
echo "Decoded sizes: an 8-bit page is $(megabytes $((4960 * 7016 * 3))) MB, the 48-bit page" \
  "$(megabytes $((4960 * 7016 * 6))) MB; process's result is a quarter of that."
