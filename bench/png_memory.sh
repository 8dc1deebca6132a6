#!/bin/sh
# Peak memory of `epd213 show` on each PNG file made to exhaust a decoder's memory (huge
# claimed chunk lengths, text and profile bombs, a great many chunks, image data bombs; see
# tests/picture_load/hostile_files.h), measured with /usr/bin/time -v, with the exit status and
# what it printed. The goal: under 64 MiB for each.
#
#   bench/png_memory.sh [BUILD_DIR]    (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
tool=$build/epd213
make=$build/bench/hostile_pngs
[ -x "$tool" ] && [ -x "$make" ] || { echo "png_memory.sh: no $tool or $make (build first)" >&2; exit 66; }
[ -x /usr/bin/time ] || { echo "png_memory.sh: needs /usr/bin/time (Debian package time)" >&2; exit 69; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make" "$work"

worst=0
while read -r name expected; do
  status=0
  (cd "$work" && EPD213_SIM_OUT= /usr/bin/time -v "$tool" show "$work/$name.png" \
    >/dev/null 2>"$work/err") || status=$?
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")
  said=$(grep -v '^	' "$work/err" | grep -v '^Command exited' | head -n 1 | sed "s|$work/||")
  [ "$peak" -gt "$worst" ] && worst=$peak
  awk -v n="$name" -v k="$peak" -v s="$status" -v e="$expected" -v l="$said" 'BEGIN {
    printf "%-34s peak RSS %6.1f MiB  status %3d%s  %s\n", n, k / 1024, s,
      (s == e ? "" : " (expected " e ")"), l }'
done <"$work/index.txt"
awk -v k="$worst" 'BEGIN { printf "largest peak: %.1f MiB (goal: under 64 MiB)\n", k / 1024 }'
