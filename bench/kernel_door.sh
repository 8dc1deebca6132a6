#!/bin/sh
# The kernel door's speed: the REAL demo (built against the real lgpio, scripts/build-lgpio.sh)
# run through `epd213-sim run`, five times, its median wall time against its virtual length and
# against the SIM build's demo on the lgpio door (the same work, five runs too); and the cost of
# one emulated ioctl (kernel_ioctl).
#
#   bench/kernel_door.sh SIM_BUILD REAL_BUILD
set -eu
sim=${1:?usage: bench/kernel_door.sh SIM_BUILD REAL_BUILD}
real=${2:?usage: bench/kernel_door.sh SIM_BUILD REAL_BUILD}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$sim/epd213-sim" run --out "$work/run" -- "$real/epd_demo" >/dev/null 2>"$work/stderr"
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$work/times"
  start=$(date +%s%N)
  EPD213_SIM_OUT="$work/sim-run" "$sim/epd_demo" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$work/sim-times"
done
virtual=$(sed -n 's/.*; \([0-9.]*\) s virtual.*/\1/p' "$work/stderr" | tail -1)
median_us=$(sort -n "$work/times" | sed -n 3p)
echo "REAL demo on the kernel door: runs (us): $(sort -n "$work/times" | paste -sd ' ' -)"
awk -v v="$virtual" -v m="$median_us" 'BEGIN {
  printf "median %.1f ms real for %.3f s virtual: %.0fx faster than its virtual length\n",
    m / 1000, v, v * 1e6 / m }'
sim_median_us=$(sort -n "$work/sim-times" | sed -n 3p)
echo "SIM demo on the lgpio door: runs (us): $(sort -n "$work/sim-times" | paste -sd ' ' -)"
awk -v s="$sim_median_us" -v m="$median_us" 'BEGIN {
  printf "median %.1f ms real: the kernel door takes %.2fx the lgpio door'"'"'s time (at most 3x)\n",
    s / 1000, m / s }'
"$sim/epd213-sim" run --out "" -- "$sim/bench/kernel_ioctl" 1000000 2>/dev/null
