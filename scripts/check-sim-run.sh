#!/usr/bin/env bash
# Checks the run files of a program run on the simulated board:
#   scripts/check-sim-run.sh DIR MODE...
# passes when the run's refreshes had exactly the waveforms MODE... (full, fast, partial) in that
# order, each has its picture, the controller model saw no driver error and gave no advisory
# (what the panel maker advises, such as a full refresh after five partial ones, is kept), and
# the panel went into deep sleep after the last refresh.
set -euo pipefail
dir=$1
shift
fail() { echo "check-sim-run: $dir: $*" >&2; exit 1; }
[[ -f $dir/timeline.txt && -f $dir/reports.txt ]] || fail "no timeline.txt or reports.txt"

# "T refresh N option=.. waveform=MODE ... png=NAME" lines; "T deep-sleep ..." lines.
modes=$(awk '$2 == "refresh" { for (i = 3; i <= NF; i++) if ($i ~ /^waveform=/) { sub(/^waveform=/, "", $i); printf "%s ", $i } }' "$dir/timeline.txt")
[[ "$modes" == "$* " ]] || fail "refreshes were '${modes% }', expected '$*'"
pictures=$(awk '$2 == "refresh"' "$dir/timeline.txt" | grep -o 'png=[^ ]*' | sed 's/^png=//')
for picture in $pictures; do
  [[ -s $dir/$picture && -s $dir/raw/$picture ]] || fail "picture $picture is missing"
done
last=$(awk '$2 == "refresh" || $2 == "deep-sleep" { last = $2 } END { print last }' "$dir/timeline.txt")
[[ $last == deep-sleep ]] || fail "the panel was not put into deep sleep after the last refresh"
errors=$(grep -c ' driver error ' "$dir/reports.txt" || true)
[[ $errors == 0 ]] || fail "$errors driver errors (see reports.txt)"
advisories=$(awk '$1 != "#" && $2 == "advisory"' "$dir/reports.txt" | wc -l)
[[ $advisories == 0 ]] || fail "$advisories advisories (see reports.txt)"
echo "check-sim-run: $dir: $# refreshes as expected, 0 driver errors, 0 advisories, asleep at the end"
