#!/bin/sh
# Peak memory of a long run on the simulated board: the refresh loop (refresh_loop.cpp) making
# 1,000 and 10,000 refreshes with every run file on (pictures, timeline, reports, refresh
# table, summary, and the VCD streamed to /dev/null so that no gigabytes land on disk), measured
# with /usr/bin/time -v. The goal: under 64 MiB, and no growth with the length of the run.
#
#   bench/sim_memory.sh [BUILD_DIR] [COUNTS...]    (default: build, 1000 10000)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
counts=${*:-1000 10000}
loop=$(cd "$build" && pwd)/bench/refresh_loop
[ -x "$loop" ] || { echo "sim_memory.sh: no refresh loop at $loop (build first)" >&2; exit 66; }
[ -x /usr/bin/time ] || { echo "sim_memory.sh: needs /usr/bin/time (Debian package time)" >&2; exit 69; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in $counts; do
  rm -rf "$work/out"
  (cd "$work" && EPD213_SIM_OUT=out EPD213_SIM_VCD=/dev/null /usr/bin/time -v "$loop" "$n" \
    >/dev/null 2>"$work/err")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err")
  pictures=$(ls "$work/out" | grep -c '\.png$' || true)
  summary=$(cat "$work/out/summary.txt")
  awk -v n="$n" -v k="$peak" -v w="$wall" -v p="$pictures" 'BEGIN {
    printf "%6d refreshes: peak RSS %.1f MiB, %s wall, %d pictures\n", n, k / 1024, w, p }'
  echo "        $summary"
done
