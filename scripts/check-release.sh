#!/usr/bin/env bash
# Runs the README's two commands, as typed, in a fresh root of a Debian release (mmdebstrap),
# then builds the whole tree there once more with warnings as errors:
#
#   scripts/check-release.sh trixie      # Debian 13, the base of the current Raspberry Pi OS
#
# The root is made from what is committed (a clone of HEAD). Needs root and mmdebstrap; the
# logs are kept in the root's /root/*.log (the root's path is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:?usage: scripts/check-release.sh SUITE}
demo_cmd=$(grep -E '^    ' README.md | sed 's/^    //' | grep -m1 -E 'epd_demo')
test_cmd=$(grep -E '^    ' README.md | sed 's/^    //' | grep -m1 -E 'ctest')
[ -n "$demo_cmd" ] && [ -n "$test_cmd" ] || { echo "check-release: README: no demo or ctest command" >&2; exit 1; }
root=$(mktemp -d "/tmp/epd213-$suite-XXXXXX")
mmdebstrap --variant=apt --include=ca-certificates,git "$suite" "$root" >/dev/null 2>&1 ||
  { echo "check-release: mmdebstrap $suite failed" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/" 2>/dev/null || true
printf '#!/bin/sh\nexec "$@"\n' >"$root/usr/local/bin/sudo"  # a user with sudo
chmod +x "$root/usr/local/bin/sudo"
git clone -q "$PWD" "$root/root/epd213"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
trap 'umount "$root/proc" "$root/dev"' EXIT
status=0
run() {  # NAME COMMAND: the command in the root's clone, its output in /root/NAME.log
  echo "check-release: $suite: $1: $2"
  if chroot "$root" /bin/bash -c "cd /root/epd213 && $2" >"$root/root/$1.log" 2>&1; then
    echo "check-release: $suite: $1 passed; last lines:"
  else
    echo "check-release: $suite: $1 FAILED; last lines of $root/root/$1.log:"
    status=1
  fi
  tail -n 4 "$root/root/$1.log" | sed 's/^/    /'
}
run test "$test_cmd"
run demo "$demo_cmd"
run werror "cmake -S . -B build-werror -G Ninja -DEPD213_WERROR=ON && cmake --build build-werror"
exit $status
