#!/bin/sh
# How much faster than the panel the simulated demo runs: the median wall time of 10 runs of
# the whole demo, once with every run file (pictures, timeline, reports, VCD) and once with
# run files off (EPD213_SIM_OUT empty), against the run's virtual length.
#
#   bench/sim_speed.sh [BUILD_DIR]     (default: build; the demo is BUILD_DIR/epd_demo)
#
# Goals: at least 200x with files, at least 1000x without.
set -eu
build=${1:-build}
demo=$(cd "$build" && pwd)/epd_demo
runs=10
[ -x "$demo" ] || { echo "sim_speed.sh: no demo at $demo (build first)" >&2; exit 66; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the median wall time in seconds of $runs runs with the given environment.
median() {
  i=0
  : >"$work/times"
  while [ $i -lt $runs ]; do
    rm -rf "$work/out" "$work/run.vcd"
    start=$(date +%s%N)
    (cd "$work" && env "$@" "$demo" >/dev/null 2>"$work/err")
    end=$(date +%s%N)
    echo $(( end - start )) >>"$work/times"
    i=$((i + 1))
  done
  sort -n "$work/times" | awk '{ t[NR] = $1 } END { printf "%.4f\n", (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2e9 }'
}

with_files=$(median EPD213_SIM_OUT=out EPD213_SIM_VCD=run.vcd)
virtual=$(sed -n 's/.*; \([0-9.]*\) s virtual.*/\1/p' "$work/err" | tail -n 1)
without=$(median EPD213_SIM_OUT=)
echo "virtual length of the demo run: $virtual s"
awk -v v="$virtual" -v f="$with_files" -v n="$without" 'BEGIN {
  printf "with pictures, timeline, reports and VCD: median %.4f s real, %.0fx faster than the panel (goal 200x)\n", f, v / f
  printf "with run files off:                       median %.4f s real, %.0fx faster than the panel (goal 1000x)\n", n, v / n
}'
