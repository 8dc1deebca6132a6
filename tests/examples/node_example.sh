#!/bin/sh
# The Node.js example (examples/node, its addons built with `npm ci --nodedir=/usr`) on the kernel
# door: one full refresh, asleep at the end, and the run's pictures byte for byte those of the
# same glass shown by `epd213 show` on the lgpio door. Under `node` the door's libpng must not
# take the zlib the node binary exports, or the PNG bytes differ.
#   sh tests/examples/node_example.sh BUILD
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/epd213-sim" run --out node -- node "$here/examples/node/hello_panel.js"
"$here/scripts/check-sim-run.sh" node full
EPD213_SIM_OUT=show "$build/epd213" show node/raw/0001-full.png --dither threshold
for picture in 0001-full.png raw/0001-full.png; do
  cmp "node/$picture" "show/$picture"
done
echo "node_example: the Node program's pictures are those of epd213 show, byte for byte"
