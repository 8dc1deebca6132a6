#!/bin/sh
# The door's pictures come from its own libpng and zlib, whatever the program exports: the same
# picture, from a program that exports zlib's names with broken bodies, gives run files byte for
# byte those of the plain program.
#   sh tests/kernel/own_zlib.sh EPD213_SIM PLAIN_CLIENT HOSTILE_CLIENT
set -eu
sim=$1 plain=$2 hostile=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Both into the folder `run`, whose name the summary carries.
"$sim" run --out run -- "$plain" 2>/dev/null
mv run plain
"$sim" run --out run -- "$hostile" 2>/dev/null
[ -s plain/0001-full.png ] || { echo "own_zlib: the plain run wrote no picture"; exit 1; }
diff -r plain run
echo "own_zlib: $(find run -type f | wc -l) files equal"
