#!/usr/bin/env bash
# Builds and runs the consumers of an installed epd213 package with one compiler:
#   scripts/check-package.sh PREFIX CXX [WORK_DIR]
# Each of three programs (a canvas-only one, which opens no panel; examples/hello.cpp, a panel
# program; the status display, examples/status_display) is built against both targets,
# epd213::epd213 and epd213::sim, through find_package and through pkg-config (epd213.pc,
# epd213-sim.pc), with warnings as errors, and run on the simulated board; a panel program's run
# files are checked with scripts/check-sim-run.sh. Only for packages whose epd213::epd213 is the
# simulated board (the programs are run).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(cd "$1" && pwd)
cxx=$2
work=${3:-$(mktemp -d)}
mkdir -p "$work"
flags="-Wall -Wextra -Wpedantic -Werror"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"

# One CMake project with the three programs on both targets.
project=$work/cmake-consumers
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumers CXX)
find_package(epd213 0.1 REQUIRED)
foreach(api IN ITEMS epd213 sim)
  add_executable(canvas_only_\${api} "$PWD/tests/link/canvas_only.cpp")
  add_executable(hello_\${api} "$PWD/examples/hello.cpp")
  add_executable(status_display_\${api} "$PWD/examples/status_display/main.cpp")
  target_compile_definitions(status_display_\${api} PRIVATE
    STATUS_DISPLAY_ICON="$PWD/examples/status_display/icon.png")
  foreach(program canvas_only hello status_display)
    target_compile_features(\${program}_\${api} PRIVATE cxx_std_20)
    target_link_libraries(\${program}_\${api} PRIVATE epd213::\${api})
  endforeach()
endforeach()
CMAKE
cmake -S "$project" -B "$project/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$project/build"

# The same programs through pkg-config.
for pc in epd213 epd213-sim; do
  for program in tests/link/canvas_only.cpp examples/hello.cpp examples/status_display/main.cpp; do
    name=$(basename "$(dirname "$program")")-$(basename "$program" .cpp)-$pc
    # shellcheck disable=SC2046,SC2086  # pkg-config's output and the flags split on purpose
    "$cxx" -std=c++20 $flags -DSTATUS_DISPLAY_ICON="\"$PWD/examples/status_display/icon.png\"" \
      "$program" -o "$work/$name" $(pkg-config --cflags --libs "$pc")
  done
done

run() {  # NAME PROGRAM [ARGS...]: runs it with its files in $work/NAME-run
  local name=$1
  shift
  EPD213_SIM_OUT="$work/$name-run" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    { echo "check-package: $name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
}
for api in epd213 sim; do
  pc=$([ $api = sim ] && echo epd213-sim || echo epd213)
  for variant in "cmake-$api:$project/build" "pc-$pc:$work"; do
    label=${variant%%:*}
    dir=${variant#*:}
    if [ "${label%%-*}" = cmake ]; then
      canvas=$dir/canvas_only_$api hello=$dir/hello_$api status=$dir/status_display_$api
    else
      canvas=$dir/link-canvas_only-$pc hello=$dir/examples-hello-$pc
      status=$dir/status_display-main-$pc
    fi
    run "$label-canvas" "$canvas"
    grep -q '^ink [1-9][0-9]*, file_not_found$' "$work/$label-canvas.out"
    [ ! -e "$work/$label-canvas-run/timeline.txt" ] || { echo "check-package: $label: canvas-only program made a run" >&2; exit 1; }
    run "$label-hello" "$hello"
    scripts/check-sim-run.sh "$work/$label-hello-run" full >/dev/null
    run "$label-status" "$status" --updates 3
    scripts/check-sim-run.sh "$work/$label-status-run" full partial partial >/dev/null
  done
done
echo "check-package: $prefix with $cxx: 3 programs x 2 targets x (CMake, pkg-config) built and ran"
