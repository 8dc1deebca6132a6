#!/bin/sh
# The text engine against Pillow on the same dashboard frame, and its peak memory with ten faces:
#   bench/text_bench.sh [BUILD_DIR]   (default build; needs python3-pil for Debian's python3)
set -eu
build=${1:-build}
here=$(dirname "$0")
"$build/bench/text_bench" 2000 | tee /tmp/text_bench.$$
ours=$(awk '/^frame_ms/ {print $2}' /tmp/text_bench.$$)
rm -f /tmp/text_bench.$$
pillow=$(/usr/bin/python3 "$here/text_pillow.py" 300 | tee /dev/stderr | awk '{print $2}')
awk -v a="$ours" -v b="$pillow" 'BEGIN { printf "pillow_over_epd213 %.1f times\n", b / a }'
