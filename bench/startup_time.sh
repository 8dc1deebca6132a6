#!/bin/sh
# Start-up time of a program on every board and kernel era: how long one Panel::open() takes on
# the board's clock (bench/startup; most of it is lgpio's 100 ms sleep in each chip close of the
# search for the header's chip), read from the run's summary.txt, and the median wall time of
# 5 whole runs of the program.
#
#   bench/startup_time.sh SIM_BUILD [REAL_BUILD]
#
# SIM_BUILD is a build on the simulated board (its bench/startup runs directly); REAL_BUILD, if
# given, a build against the real lgpio (-DEPD213_LGPIO=REAL), whose bench/startup runs with the
# real lgpio on the emulated kernel (SIM_BUILD's `epd213-sim run`). Goal: open() within 150 ms
# of the board's clock on every board; the status is 1 when a board misses it.
set -eu
sim=$(cd "${1:-build}" && pwd)
real=${2:+$(cd "$2" && pwd)}
goal_ms=150
runs=5
for f in "$sim/bench/startup" ${real:+"$real/bench/startup" "$sim/epd213-sim"}; do
  [ -x "$f" ] || { echo "startup_time.sh: no $f (build first)" >&2; exit 66; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run SIDE BOARD: one run; prints the virtual ms of its summary and leaves the wall ns in
# $work/wall.
run() {
  rm -rf "$work/run"
  start=$(date +%s%N)
  if [ "$1" = sim ]; then
    (cd "$work" && EPD213_SIM_BOARD=$2 EPD213_SIM_OUT=run "$sim/bench/startup" >/dev/null 2>"$work/err")
  else
    (cd "$work" && EPD213_SIM_BOARD=$2 EPD213_SIM_OUT=run \
      "$sim/epd213-sim" run -- "$real/bench/startup" >/dev/null 2>"$work/err")
  fi || { echo "startup_time.sh: $1 on $2 failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  echo $((end - start)) >"$work/wall"
  sed -n 's/.*; \([0-9.]*\) s virtual;.*/\1/p' "$work/run/summary.txt" | awk '{ printf "%.0f\n", $1 * 1000 }'
}

# measure SIDE BOARD: "virtual_ms wall_ms" (the wall time the median of $runs runs).
measure() {
  : >"$work/walls"
  i=0
  while [ $i -lt $runs ]; do
    virtual=$(run "$1" "$2")
    cat "$work/wall" >>"$work/walls"
    i=$((i + 1))
  done
  wall=$(sort -n "$work/walls" | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1e6 }')
  echo "$virtual $wall"
}

missed=0
printf '%-11s %22s %22s\n' board "simulated board" "${real:+real lgpio, emulated}"
printf '%-11s %11s %10s %11s %10s\n' "" "open() ms" "wall ms" "${real:+open() ms}" "${real:+wall ms}"
for board in pi3 zero pi4 pi5-2023 pi5 pi5-ubuntu pi5-moved cm5; do
  set -- $(measure sim "$board")
  line=$(printf '%-11s %11s %10s' "$board" "$1" "$2")
  [ "$1" -le $goal_ms ] || missed=$((missed + 1))
  if [ -n "$real" ]; then
    set -- $(measure real "$board")
    line="$line $(printf '%11s %10s' "$1" "$2")"
    [ "$1" -le $goal_ms ] || missed=$((missed + 1))
  fi
  echo "$line"
done
echo "goal: open() within $goal_ms ms of the board's clock on every board; wall: median of $runs runs of the whole program"
[ "$missed" -eq 0 ] || { echo "startup_time.sh: $missed over the goal" >&2; exit 1; }
