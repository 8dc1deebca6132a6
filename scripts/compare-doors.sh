#!/bin/sh
# Runs a program built twice, once on the simulated board's lgpio door (SIM build) and once
# with the real lgpio on its kernel door (REAL build, through epd213-sim run), and checks that
# both give the same standard output, standard error, exit status, run files and wire trace,
# for the demo on every board and with every fault of the README's table, for the epd213
# tool's commands, and for a text on every panel:
#
#   scripts/compare-doors.sh SIM_BUILD REAL_BUILD
#
# The run folders' names are the only thing allowed to differ. Exit status 0 when all agree;
# otherwise each difference is shown and the status is 1.
set -u
sim=${1:?usage: scripts/compare-doors.sh SIM_BUILD REAL_BUILD}
real=${2:?usage: scripts/compare-doors.sh SIM_BUILD REAL_BUILD}
sim=$(cd "$sim" && pwd)
real=$(cd "$real" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png="$work/picture.png"
failures=0

# compare NAME ENV PROGRAM [ARGS...]: PROGRAM is a path relative to a build folder.
compare() {
  name=$1 envs=$2 program=$3
  shift 3
  for side in sim real; do
    # Both run in the same folder, so that the paths they print are the same.
    rm -rf "$work/here" "$work/$side"
    mkdir -p "$work/here"
    if [ "$side" = sim ]; then
      (cd "$work/here" && env $envs EPD213_SIM_OUT=run EPD213_SIM_VCD=trace.vcd \
        "$sim/$program" "$@" >stdout 2>stderr; echo $? >status)
    else
      (cd "$work/here" && env $envs EPD213_SIM_OUT=run EPD213_SIM_VCD=trace.vcd \
        "$sim/epd213-sim" run -- "$real/$program" "$@" >stdout 2>stderr; echo $? >status)
    fi
    mv "$work/here" "$work/$side"
  done
  if ! diff -r -q "$work/sim" "$work/real" >"$work/diff"; then
    echo "compare-doors: $name: the two doors differ:"
    cat "$work/diff"
    for f in stdout stderr status run/timeline.txt; do
      diff "$work/sim/$f" "$work/real/$f" 2>/dev/null | head -10
    done
    failures=$((failures + 1))
  else
    echo "compare-doors: $name: the same ($(cat "$work/sim/status"))"
  fi
}

for board in pi3 zero pi4 pi5-2023 pi5 pi5-ubuntu pi5-moved cm5 other; do
  compare "demo on $board" "EPD213_SIM_BOARD=$board" epd_demo
done
for fault in no-panel busy-stuck busy-unreadable no-link spi-write-fails spi-write-fails:40 \
  no-gpiochip gpiochip-denied not-a-gpiochip line-busy line-busy:24 pull-up-refused no-spi spi-denied spi-ioctl \
  no-probe; do
  compare "demo with $fault" "EPD213_SIM_FAULT=$fault" epd_demo
done
compare "demo stopped by INT@5" "EPD213_SIM_SIGNAL=INT@5" epd_demo
compare "demo stopped by TERM@12.5" "EPD213_SIM_SIGNAL=TERM@12.5" epd_demo
compare "demo, two Ctrl-C" "EPD213_SIM_SIGNAL=INT@5,INT@5.001" epd_demo
compare "demo, 3 refreshes" "EPD213_SIM_MAX_REFRESHES=3" epd_demo
printf '\211PNG\r\n\032\n' >"$png.bad"
compare "epd213 text" "" epd213 text "21.5°C" --font 40 --at 10,40
compare "epd213 clear" "" epd213 clear
compare "epd213 sleep" "" epd213 sleep
compare "epd213 show (bad PNG)" "" epd213 show "$png.bad"
here=$(cd "$(dirname "$0")/.." && pwd)
compare "epd213 show" "" epd213 show "$here/demo/previews/gImage_0.png"
compare "epd213 show --region" "" epd213 show "$here/demo/previews/gImage_1.png" --region 0,40,120,30
# Every panel: the tool's text (red on the tri-colour ones) on the panel's own simulated glass
# (EPD213_PANEL for the driver, EPD213_SIM_PANEL for the board); the host-waveform panels with a
# DC-balanced test waveform (LUT 0, group 0: a frame at VSH1, one at VSL).
waveform() {  # BYTES GROUPS
  { printf '\140'; head -c $((5 * $2 - 1)) /dev/zero; printf '\001\001'
    head -c $(($1 - 5 * $2 - 2)) /dev/zero; } >"$work/waveform-$1"
}
waveform 153 12
waveform 70 7
waveform 100 10
for entry in 213-ssd1680: 213-ssd1680-hostlut:153 213-ssd1675a:70 213-ssd1675b:100 \
  213-ssd1680-bwr:red 213-uc8151d:red 290-ssd1680: 154-ssd1681: 420-ssd1683:; do
  panel=${entry%%:*} extra=${entry#*:}
  case $extra in
    red) set -- --color red ;;
    '') set -- ;;
    *) set -- --waveform "$work/waveform-$extra" ;;
  esac
  compare "epd213 text on $panel" "EPD213_PANEL=$panel EPD213_SIM_PANEL=$panel" \
    epd213 text Hello --font 24 --at 4,4 "$@"
done
compare "epd213 text on a glass of revision x-offset:8" "EPD213_SIM_REVISION=x-offset:8" \
  epd213 text Hello
[ "$failures" -eq 0 ] || { echo "compare-doors: $failures differences"; exit 1; }
echo "compare-doors: both doors agree"
