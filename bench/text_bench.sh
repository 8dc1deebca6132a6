#!/bin/sh
# The text engine against Pillow on the same dashboard frame, and its peak memory with ten faces:
#   bench/text_bench.sh [BUILD_DIR]   (default build; needs python3-pil for Debian's python3)
# then the first frame of a fresh process, by family and by path, against Pillow's by path.
set -eu
build=${1:-build}
here=$(dirname "$0")
"$build/bench/text_bench" 2000 | tee /tmp/text_bench.$$
ours=$(awk '/^frame_ms/ {print $2}' /tmp/text_bench.$$)
rm -f /tmp/text_bench.$$
pillow=$(/usr/bin/python3 "$here/text_pillow.py" 300 | tee /dev/stderr | awk '{print $2}')
awk -v a="$ours" -v b="$pillow" 'BEGIN { printf "pillow_over_epd213 %.1f times\n", b / a }'

# A process's first frame, median of 15 fresh processes each: faces found by family (fontconfig
# starts on the way), faces loaded by path, and Pillow's ImageFont.truetype by path.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
runs() { i=0; while [ $i -lt 15 ]; do "$@"; i=$((i + 1)); done | awk '{ print $2 }' | median; }
find_ms=$(runs "$build/bench/text_bench" --first find)
path_ms=$(runs "$build/bench/text_bench" --first path)
pillow_ms=$(runs /usr/bin/python3 "$here/text_pillow.py" --first)
echo "first_frame_find_ms $find_ms"
echo "first_frame_path_ms $path_ms"
echo "pillow_first_frame_ms $pillow_ms"
awk -v f="$find_ms" -v p="$path_ms" -v q="$pillow_ms" \
  'BEGIN { printf "first frame against Pillow: by family %.2fx, by path %.2fx\n", f / q, p / q }'
