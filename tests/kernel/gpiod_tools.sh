#!/bin/sh
# The system's libgpiod tools (package gpiod) through the kernel door: libgpiod 1.6's
# (Debian 12, Raspberry Pi OS Bookworm: uAPI v1, the stat and sysfs dev checks) or 2.x's
# (Debian 13, Trixie: uAPI v2, the realpath check of the device's sysfs subsystem, new options).
# Each case runs one tool on a fresh simulated Pi 4 (gpiochip0: 58 lines, gpiochip1: 8) and
# checks its status and standard output; writes are checked on the panel's wires (the VCD trace).
#   sh tests/kernel/gpiod_tools.sh EPD213_SIM
set -u
sim=$1
case $(gpioget --version | head -n 1) in
  *" v1."*) v=1 ;;
  *" v2."*) v=2 ;;
  *) echo "gpiod_tools: unknown gpioget version: $(gpioget --version | head -n 1)"; exit 1 ;;
esac
echo "gpiod_tools: libgpiod $v tools ($(gpioget --version | head -n 1))"

# Runs a tool on the door (the simulator's own lines on standard error are dropped).
tool() { "$sim" run --out "" -- "$@" 2>/dev/null; }
# The same, ended after 10 s of real time (a wait that should be virtual).
timed_tool() { timeout 10 "$sim" run --out "" -- "$@" 2>/dev/null; }
# The same request in each version's syntax: CHIP is a number or a path.
get() {  # get CHIP LINE...: the levels, 0 or 1, on one line
  chip=$1; shift
  if [ $v = 2 ]; then tool gpioget --numeric -c "$chip" "$@"; else tool gpioget "$chip" "$@"; fi
}
set_lines() {  # set_lines CHIP LINE=LEVEL...: sets them and exits
  chip=$1; shift
  if [ $v = 2 ]; then tool gpioset -t0 -c "$chip" "$@"; else tool gpioset "$chip" "$@"; fi
}
info() {  # info CHIP: the chip's header line and one line per GPIO line
  if [ $v = 2 ]; then tool gpioinfo -c "$1"; else tool gpioinfo "$1"; fi
}

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# check NAME STATUS OUTPUT FILTER COMMAND...: COMMAND's status, and its standard output through
# the shell command FILTER
check() {
  name=$1 want_status=$2 want=$3 filter=$4
  shift 4
  out=$("$@")
  status=$?
  got=$(printf '%s\n' "$out" | sh -c "$filter")
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
    fail "$name: status $status (want $want_status), output '$got' (want '$want')"
  else
    echo "ok   $name"
  fi
}

check "BUSY reads low while the panel idles" 0 "0" cat get 0 24
check "the last line of gpiochip0 is 57" 0 "0" cat get 0 57
check "gpiochip0 has no line 58" 1 "" cat get 0 58
check "gpiochip1 has 8 lines: 7 is its last" 0 "0" cat get 1 7
check "gpiochip1 has no line 8" 1 "" cat get 1 8
check "the chip by its path" 0 "0 0" cat get /dev/gpiochip0 24 25
check "gpiochip2 is not on a Pi 4" 1 "" cat get 2 1
check "spidev0.0 is no GPIO chip" 1 "" cat get /dev/spidev0.0 1
check "line info: the chip's header" 0 "gpiochip0 - 58 lines:" "head -n 1" info 0
check "line info: one line per GPIO" 0 "59" "wc -l" info 0
check "line info: GPIO17 is an input" 0 "1" "grep -c 'line  17:.*\"GPIO17\".*input'" info 0
check "line info of gpiochip1" 0 "gpiochip1 - 8 lines:" "head -n 1" info 1

# The scan of /dev (no chip named): every chip of the board, in order.
check "gpiodetect lists the chips" 0 "gpiochip0 [pinctrl-bcm2711] (58 lines)
gpiochip1 [raspberrypi-exp-gpio] (8 lines)" cat tool gpiodetect
check "gpioinfo without a chip: both chips' lines" 0 "68" "wc -l" tool gpioinfo
# The Pi 4's line names, and SPI's chip selects held by its driver (both uAPIs show them).
if [ $v = 2 ]; then
  held='line   8:.*"SPI_CE0_N".*output.*active-low.*consumer="spi0 CS0"'
else
  held='line   8:.*"SPI_CE0_N".*"spi0 CS0".*output.*active-low.*\[used\]'
fi
check "line info: GPIO 8 is SPI's CE0, held" 0 "1" "grep -c '$held'" info 0
check "line info: GPIO 9 is SPI_MISO" 0 "1" "grep -c 'line   9:.*\"SPI_MISO\".*input'" info 0
check "SPI's CE1 cannot be claimed" 1 "" cat get 0 7
check "GPIO 9 beside the chip selects can" 0 "0" cat get 0 9
if [ $v = 1 ]; then
  check "gpiofind GPIO17" 0 "gpiochip0 17" cat tool gpiofind GPIO17
  check "gpiofind SPI_CE0_N" 0 "gpiochip0 8" cat tool gpiofind SPI_CE0_N
  check "gpiofind of no line" 1 "" cat tool gpiofind GPIO99
fi
# gpioset holding its lines waits on the virtual clock: until a scheduled signal (a poll of a
# signalfd), or for its time (a sleep). A wait in real time would hang until timeout's 10 s.
if [ $v = 1 ]; then
  EPD213_SIM_SIGNAL=TERM@0.5
  export EPD213_SIM_SIGNAL
  check "gpioset --mode=signal ends at a scheduled SIGTERM" 0 "" cat \
    timed_tool gpioset --mode=signal gpiochip0 25=1
  unset EPD213_SIM_SIGNAL
  check "gpioset --mode=time sleeps its 30 s virtually" 0 "" cat \
    timed_tool gpioset --mode=time -s 30 gpiochip0 25=1
fi
EPD213_SIM_FAULT=no-spi
export EPD213_SIM_FAULT
check "SPI off (no-spi): CE1 is a free line" 0 "0" cat get 0 7
unset EPD213_SIM_FAULT

# Writes reach the panel's wires: DC (d) and RST (r) in the trace take the levels set.
for level in 0 1; do
  other=$((1 - level))
  trace=gpiod-tools-$level.vcd
  rm -f "$trace"
  EPD213_SIM_VCD=$trace
  export EPD213_SIM_VCD
  check "gpioset DC=$level RST=$other" 0 "" cat set_lines 0 25=$level 17=$other
  unset EPD213_SIM_VCD
  if grep -qx "${level}d" "$trace" && grep -qx "${other}r" "$trace"; then
    echo "ok   the trace has DC $level and RST $other"
  else
    fail "the trace lacks DC $level or RST $other"
  fi
done

# A line another program holds is refused; the panel's other lines are not.
EPD213_SIM_FAULT=line-busy
export EPD213_SIM_FAULT
check "a line held elsewhere (line-busy) is refused" 1 "" cat get 0 17
check "the other lines are free with line-busy" 0 "0" cat get 0 24
unset EPD213_SIM_FAULT

[ "$failures" = 0 ] || { echo "gpiod_tools: $failures failed"; exit 1; }
