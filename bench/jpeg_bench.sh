#!/bin/sh
# JPEG photos decoded, fitted into 250 x 122 and dithered in-process by the Python module and by
# Pillow, side by side, and the peak memory of each at 4000 x 3000 (bench/jpeg_pillow.py):
#   bench/jpeg_bench.sh [BUILD_DIR]   (default build, a Release one for figures; needs python3-pil
#                                      for Debian's python3 and the build's Python module)
set -eu
build=${1:-build}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py() { PYTHONPATH="$build/python" /usr/bin/python3 "$here/jpeg_pillow.py" "$@"; }
py --make "$work"
py --time "$work"
big=$work/photo-4000x3000.jpg
ours=$(py --rss "$big" epd213)
pillow=$(py --rss "$big" pillow)
alone=$(py --rss "$big" python)
awk -v a="$ours" -v b="$pillow" -v c="$alone" 'BEGIN {
  printf "peak_rss_4000x3000: epd213 %.1f MB, pillow %.1f MB (python alone %.1f MB), epd213_over_pillow %.2f\n", a, b, c, a / b }'
