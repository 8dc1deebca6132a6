#!/bin/sh
# Builds the real lgpio 0.2.2 from third_party/lgpio-0.2.2.tar.gz (public domain, its
# UNLICENCE) into a prefix, for the REAL build on a machine without liblgpio-dev (CI, which then
# runs it on the kernel door, epd213-sim run):
#
#   scripts/build-lgpio.sh PREFIX
#   cmake -S . -B build-real -G Ninja -DEPD213_LGPIO=REAL -DCMAKE_PREFIX_PATH=PREFIX
#
# PREFIX gets include/lgpio.h and lib/liblgpio.so{,.1}. Needs a C compiler and make; for another
# architecture, CROSS_PREFIX=arm-linux-gnueabihf- CFLAGS=--sysroot=DIR LDFLAGS=--sysroot=DIR.
set -eu
prefix=${1:?usage: scripts/build-lgpio.sh PREFIX}
here=$(cd "$(dirname "$0")/.." && pwd)
tarball="$here/third_party/lgpio-0.2.2.tar.gz"
(cd "$here/third_party" && sha256sum -c --quiet lgpio-0.2.2.tar.gz.sha256) || {
  echo "build-lgpio: $tarball is not the lgpio 0.2.2 source this project checked" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
# A cross build sets CROSS_PREFIX (arm-linux-gnueabihf-, ...) and CFLAGS/LDFLAGS (--sysroot).
make -s -C "$work/lgpio-0.2.2" lib CROSS_PREFIX="${CROSS_PREFIX:-}" >/dev/null
mkdir -p "$prefix/include" "$prefix/lib"
cp "$work/lgpio-0.2.2/lgpio.h" "$prefix/include/"
cp -P "$work/lgpio-0.2.2/liblgpio.so" "$work/lgpio-0.2.2/liblgpio.so.1" "$prefix/lib/"
echo "build-lgpio: lgpio 0.2.2 in $prefix"
