#!/bin/sh
# Installs the Debian packages epd213 needs (Debian 12, Raspberry Pi OS Bookworm, Ubuntu):
#   demo  to build and run the demo and the epd213 tool: a compiler, CMake, Ninja, libpng, the
#         text engine's FreeType, HarfBuzz and fontconfig, and lgpio where the distribution has
#         it (liblgpio-dev: Raspberry Pi OS, Ubuntu; Debian has none, so the programs run on the
#         simulated board); no test framework
#   test  to build and run the tests (always on the simulated board): the same without lgpio,
#         plus GoogleTest, the DejaVu fonts (also for the checks of the generated font tables
#         and pictures) and the fonts the text engine's tests draw
# Runs apt-get through sudo unless it already runs as root.
set -eu
base="g++ cmake ninja-build libpng-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev"
# The text engine's tests draw Latin, Greek, Cyrillic and Arabic (DejaVu), CJK (WenQuanYi Micro
# Hei) and icons (Material Design Icons, Font Awesome).
text_fonts="fonts-wqy-microhei fonts-materialdesignicons-webfont fonts-font-awesome"
case "${1:-}" in
  demo) packages=$base ;;
  test) packages="$base libgtest-dev libgmock-dev fonts-dejavu-core fonts-dejavu-extra $text_fonts" ;;
  *) echo "usage: sh scripts/install-deps.sh demo|test" >&2; exit 64 ;;
esac
root=""
[ "$(id -u)" -eq 0 ] || root=sudo
$root apt-get update -qq  # a new machine may have no package lists yet
if [ "$1" = demo ] && apt-cache show liblgpio-dev >/dev/null 2>&1; then
  packages="$packages liblgpio-dev"
fi
# shellcheck disable=SC2086  # the list is split into packages on purpose
$root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $packages
