#!/usr/bin/env bash
# Builds and tests epd213 for a Raspberry Pi system on this (x86-64) machine, as CI does:
#
#   scripts/check-cross.sh armhf|arm64 HOST_BUILD
#
# armhf is 32-bit Raspberry Pi OS with its own default target (ARMv6 with VFP: Pi Zero and
# Pi 1), arm64 the 64-bit one. It makes a sysroot of Debian's packages for the architecture
# (scripts/make-sysroot.sh; EPD213_SYSROOT names one to reuse), registers qemu-user with
# binfmt_misc so that programs the tests start from other programs run too, then
#   1. cross-builds the tree with warnings as errors (cmake/toolchains/) and runs the whole
#      suite under qemu-user;
#   2. runs the demo on every simulated board and checks that its standard output, status,
#      refreshes.tsv and raw/ pictures are byte for byte those of HOST_BUILD (x86-64);
#   3. cross-builds the real lgpio 0.2.2 and the REAL build on it, and compares it on the kernel
#      door with the SIM build (scripts/compare-doors.sh).
# Needs root (apt-get download, binfmt_misc), the cross compilers (g++-arm-linux-gnueabihf,
# g++-aarch64-linux-gnu) and qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/check-cross.sh armhf|arm64 HOST_BUILD}
host=$(cd "${2:?usage: scripts/check-cross.sh armhf|arm64 HOST_BUILD}" && pwd)
case $arch in
  armhf) toolchain=cmake/toolchains/armhf-rpi.cmake triplet=arm-linux-gnueabihf qemu=arm
         cflags="-march=armv6+fp -mfpu=vfp -mfloat-abi=hard -marm" ;;
  arm64) toolchain=cmake/toolchains/arm64.cmake triplet=aarch64-linux-gnu qemu=aarch64 cflags="" ;;
  *) echo "check-cross: unknown architecture '$arch'" >&2; exit 64 ;;
esac
sysroot=${EPD213_SYSROOT:-/tmp/epd213-sysroot-$arch}
[ -d "$sysroot/usr/include" ] || scripts/make-sysroot.sh "$arch" "$sysroot"
sysroot=$(cd "$sysroot" && pwd)

# qemu-user for the architecture's programs, however they are started.
binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
[ -e "$binfmt/qemu-$qemu" ] || cat "/usr/lib/binfmt.d/qemu-$qemu.conf" >"$binfmt/register"
[ -x "/usr/libexec/qemu-binfmt/$qemu-binfmt-P" ] ||
  { echo "check-cross: qemu-user-static's binfmt interpreter for $qemu is missing" >&2; exit 1; }

build=build/$arch
echo "check-cross: $arch: build and test under qemu-user"
cmake -S . -B "$build" -G Ninja --toolchain "$toolchain" -DEPD213_SYSROOT="$sysroot" \
  -DEPD213_LGPIO=SIM -DEPD213_WERROR=ON -DEPD213_PYTHON=OFF -DEPD213_BENCHMARKS=OFF >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j4 --timeout 300

echo "check-cross: $arch: the demo's output and pictures against $host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differ=0
for board in pi3 zero pi4 pi5-2023 pi5 pi5-ubuntu pi5-moved cm5 other; do
  for side in host target; do
    dir=$([ $side = host ] && echo "$host" || echo "$PWD/$build")
    rm -rf "$work/here"
    mkdir "$work/here"
    status=0
    (cd "$work/here" && EPD213_SIM_BOARD=$board EPD213_SIM_OUT=run "$dir/epd_demo" >stdout 2>&1) ||
      status=$?
    echo "$status" >"$work/here/status"
    rm -rf "$work/$side"
    mkdir "$work/$side"
    mv "$work/here/stdout" "$work/here/status" "$work/$side/"
    for f in refreshes.tsv raw; do  # a board without the header's chip makes no refreshes
      [ ! -e "$work/here/run/$f" ] || mv "$work/here/run/$f" "$work/$side/"
    done
  done
  if diff -r "$work/host" "$work/target" >"$work/diff"; then
    pictures=$(find "$work/host" -path '*/raw/*.png' | wc -l)
    echo "check-cross: demo on $board: the same as on x86-64 (status $(cat "$work/host/status"), $pictures pictures)"
  else
    echo "check-cross: demo on $board differs from x86-64:"
    head -20 "$work/diff"
    differ=1
  fi
done
[ "$differ" -eq 0 ]

echo "check-cross: $arch: the real lgpio on the kernel door"
lgpio=$sysroot/usr/local
CROSS_PREFIX=$triplet- CFLAGS="--sysroot=$sysroot $cflags" LDFLAGS="--sysroot=$sysroot" \
  scripts/build-lgpio.sh "$lgpio"
cmake -S . -B "$build/real-lgpio" -G Ninja --toolchain "$toolchain" -DEPD213_SYSROOT="$sysroot" \
  -DEPD213_LGPIO=REAL -DEPD213_TESTS=OFF -DEPD213_TOOLS=OFF -DEPD213_BENCHMARKS=OFF \
  -DEPD213_EXAMPLES=OFF -DEPD213_PYTHON=OFF >/dev/null
cmake --build "$build/real-lgpio"
scripts/compare-doors.sh "$build" "$build/real-lgpio"

# 32-bit Raspberry Pi OS from Debian 13 on builds with 64-bit time_t and file offsets: lgpio and
# the REAL build so, on the door's time64 entry points.
if [ "$arch" = armhf ]; then
  echo "check-cross: $arch: the real lgpio on the kernel door, built with 64-bit time_t"
  t64="-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64"
  CROSS_PREFIX=$triplet- CFLAGS="--sysroot=$sysroot $cflags $t64" LDFLAGS="--sysroot=$sysroot" \
    scripts/build-lgpio.sh "$lgpio"
  cmake -S . -B "$build/real-lgpio-time64" -G Ninja --toolchain "$toolchain" \
    -DEPD213_SYSROOT="$sysroot" -DCMAKE_C_FLAGS="$t64" -DCMAKE_CXX_FLAGS="$t64" \
    -DEPD213_LGPIO=REAL -DEPD213_TESTS=OFF -DEPD213_TOOLS=OFF -DEPD213_BENCHMARKS=OFF \
    -DEPD213_EXAMPLES=OFF -DEPD213_PYTHON=OFF >/dev/null
  cmake --build "$build/real-lgpio-time64"
  arm-linux-gnueabihf-nm -D "$build/real-lgpio-time64/epd_demo" | grep -q __clock_gettime64 ||
    { echo "check-cross: the time64 build does not call __clock_gettime64" >&2; exit 1; }
  scripts/compare-doors.sh "$build" "$build/real-lgpio-time64"
fi
