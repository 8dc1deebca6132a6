#!/usr/bin/env bash
# Compares the lgpio stand-in's header (sim/board/include/lgpio.h) with the real lgpio.h, so that one
# source compiles against both:
#   - every function the stand-in declares has the real prototype (gcc -aux-info, which writes
#     each declaration in one normal form);
#   - every LG_* / LGPIO_* macro the stand-in defines exists in the real header with the same
#     value;
#   - every struct typedef the stand-in defines is the real one, field for field (compared after
#     preprocessing, so comments and layout do not count).
#
# Usage: scripts/check-lgpio-header.sh [REAL]
#   REAL is the real lgpio.h, or an lgpio source tarball holding one (default:
#   third_party/lgpio-0.2.2.tar.gz). Needs gcc and tar. Exit status 0 when they agree, 1 with a
#   line per difference on stderr, 2 when the check cannot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stand_in="$root/sim/board/include/lgpio.h"
real=${1:-"$root/third_party/lgpio-0.2.2.tar.gz"}
cc=${CHECK_CC:-gcc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/real" "$work/sim"

case "$real" in
  *.tar.gz | *.tgz)
    member=$(tar -tzf "$real" | awk '!m && /^[^\/]*\/lgpio\.h$/ { m = $0 } END { print m }')
    [ -n "$member" ] || {
      echo "check-lgpio-header: no lgpio.h in $real" >&2
      exit 2
    }
    tar -xzf "$real" -O "$member" >"$work/real/lgpio.h"
    ;;
  *)
    [ -f "$real" ] || {
      echo "check-lgpio-header: $real not found" >&2
      exit 2
    }
    cp "$real" "$work/real/lgpio.h"
    ;;
esac
cp "$stand_in" "$work/sim/lgpio.h"
echo '#include <lgpio.h>' >"$work/t.c"

failures=0
fail() {
  echo "lgpio.h differs: $*" >&2
  failures=$((failures + 1))
}

for side in real sim; do
  "$cc" -std=c11 -I"$work/$side" -fsyntax-only -aux-info "$work/$side.aux" "$work/t.c"
  "$cc" -std=c11 -I"$work/$side" -E -dM "$work/t.c" >"$work/$side.macros"
  # The header alone, preprocessed, on one line with the blanks around punctuation taken out.
  "$cc" -std=c11 -I"$work/$side" -E -P "$work/$side/lgpio.h" | tr '\n\t' '  ' |
    sed -e 's/  */ /g' -e 's/ *\([][{}();,*]\) */\1/g' >"$work/$side.flat"
done

# Prototypes: "extern int lgGpioRead (int, int);" for each function of the stand-in's header.
prototypes() { grep -F "/* $work/$1/lgpio.h:" "$work/$1.aux" | sed 's|^/\*[^*]*\*/ *||'; }
prototypes real >"$work/real.protos"
checked=0
while IFS= read -r proto; do
  name=$(sed -E 's/^.*[ *]([A-Za-z_][A-Za-z0-9_]*) \(.*$/\1/' <<<"$proto")
  theirs=$(grep -E "[ *]$name \(" "$work/real.protos" || true)
  if [ -z "$theirs" ]; then
    fail "$name is declared by the stand-in but not by the real lgpio.h"
  elif [ "$theirs" != "$proto" ]; then
    fail "$name: stand-in '$proto', real '$theirs'"
  fi
  checked=$((checked + 1))
done < <(prototypes sim)
[ "$checked" -gt 0 ] || {
  echo "check-lgpio-header: found no declarations in the stand-in's header" >&2
  exit 2
}

# Constants: each LG_* / LGPIO_* macro of the stand-in, against the real one's value.
constants=0
while read -r _ name value; do
  constants=$((constants + 1))
  theirs=$(awk -v n="$name" '$1 == "#define" && $2 == n { $1 = ""; $2 = ""; sub(/^  /, ""); print }' \
    "$work/real.macros")
  if ! grep -qE "^#define $name( |$)" "$work/real.macros"; then
    fail "$name is defined by the stand-in but not by the real lgpio.h"
  elif [ "$theirs" != "$value" ]; then
    # Spelled differently: let the preprocessor say whether the values are equal.
    printf '#if (%s) != (%s)\n#error differ\n#endif\n' "$value" "$theirs" >"$work/eq.c"
    "$cc" -E "$work/eq.c" >/dev/null 2>&1 || fail "$name: stand-in $value, real $theirs"
  fi
done < <(grep -E '^#define (LG_|LGPIO_)[A-Za-z0-9_]* ' "$work/sim.macros")

# Struct typedefs, field for field.
structs=0
for tag in $(grep -oE 'typedef struct [A-Za-z_][A-Za-z0-9_]*' "$work/sim.flat" | awk '{print $3}'); do
  structs=$((structs + 1))
  ours=$(grep -oE "typedef struct $tag\{[^}]*\}[^;]*;" "$work/sim.flat" || true)
  theirs=$(grep -oE "typedef struct $tag\{[^}]*\}[^;]*;" "$work/real.flat" || true)
  if [ -z "$theirs" ]; then
    fail "struct $tag is defined by the stand-in but not by the real lgpio.h"
  elif [ "$ours" != "$theirs" ]; then
    fail "struct $tag: stand-in '$ours', real '$theirs'"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "check-lgpio-header: $failures difference(s) between $stand_in and the real lgpio.h" >&2
  exit 1
fi
echo "check-lgpio-header: $checked prototypes, $constants constants and $structs structs agree with the real lgpio.h"
