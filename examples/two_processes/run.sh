#!/bin/sh
# Two processes, one panel: the producer writes a picture file now and then, `epd213 watch`
# shows each new one. On a Raspberry Pi with the panel (a REAL build) it drives the glass; on
# the simulated board (a SIM build) the glass lands in the run folder.
#
#   sh examples/two_processes/run.sh EPD213 [UPDATES] [EVERY]
#   EPD213_SIM_OUT=run sh examples/two_processes/run.sh ./build/epd213 3 0.5
#
# It waits until watch has shown every picture, then ends watch with SIGTERM, as a service
# manager would: the panel is put to sleep and watch exits with 143.
set -u
epd213=${1:?usage: run.sh EPD213 [UPDATES] [EVERY]}
updates=${2:-3}
every=${3:-2}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture=$work/dashboard.png

/usr/bin/python3 "$here/producer.py" "$picture" --updates "$updates" --every "$every" &
producer=$!
# watch waits for a file that does not exist yet, but says so: start it on the first picture.
tries=0
while [ ! -e "$picture" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
"$epd213" watch "$picture" >"$work/watch.log" &
watcher=$!
wait "$producer" || { kill "$watcher"; echo "two_processes: the producer failed" >&2; exit 1; }
# The last picture is shown a few milliseconds after its rename; ten seconds at most.
tries=0
while [ "$(grep -c '^shown ' "$work/watch.log")" -lt "$updates" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
kill -TERM "$watcher"
wait "$watcher"
status=$?
cat "$work/watch.log"
[ "$status" = 143 ] || { echo "two_processes: watch ended with $status, not 143" >&2; exit 1; }
shown=$(grep -c '^shown ' "$work/watch.log")
[ "$shown" = "$updates" ] || { echo "two_processes: $shown of $updates pictures shown" >&2; exit 1; }
