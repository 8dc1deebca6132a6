#!/usr/bin/env sh
# The house style (.clang-format, .clang-tidy), checked or applied.
#
#   scripts/check-style.sh format   fail when a tracked C++ file is not formatted
#   scripts/check-style.sh fix      format the tracked C++ files in place
#   scripts/check-style.sh tidy     fail on any clang-tidy finding (configures build/tidy with
#                                   a compile_commands.json; JOBS=N sets the parallelism, default 6)
#
# The generated font tables and stored pictures are left out: their generators write them, and a
# test compares them byte for byte with what the generators write.
set -eu
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
run_clang_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
generated='^(gui/fonts/font[0-9]+(_latin1)?\.cpp|demo/pictures\.cpp)$'

sources() {
  git ls-files -- '*.cpp' '*.h' | grep -Ev "$generated"
}

case "${1:-}" in
  format)
    sources | xargs "$clang_format" --dry-run -Werror
    echo "format: $(sources | wc -l) files formatted"
    ;;
  fix)
    sources | xargs "$clang_format" -i
    ;;
  tidy)
    cmake -S . -B build/tidy -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    # The translation units of the build that are tracked and not generated, as one pattern.
    files=$(git ls-files -- '*.cpp' | grep -Ev "$generated" | sed 's/[.]/[.]/g' | paste -sd '|' -)
    log=build/tidy/tidy.log
    status=0
    "$run_clang_tidy" -p build/tidy -j "${JOBS:-6}" -quiet "^$PWD/($files)\$" >"$log.raw" 2>&1 ||
      status=$?
    sed 's/\x1b\[[0-9;]*m//g' "$log.raw" >"$log"
    findings=$(grep -E '^(/.*: )?(warning|error): ' "$log" | sort -u | grep -c . || true)
    grep -E '^(/.*: )?(warning|error): ' "$log" | sort -u || true
    echo "tidy: $findings findings (full output in $log)"
    [ "$status" -eq 0 ] && [ "$findings" -eq 0 ]
    ;;
  *)
    echo "usage: $0 format|fix|tidy" >&2
    exit 64
    ;;
esac
