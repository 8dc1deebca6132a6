#!/bin/sh
# Installs the Debian packages epd213 needs (Debian 12 and 13, Raspberry Pi OS Bookworm and
# Trixie, Ubuntu):
#   demo  to build and run the demo and the epd213 tool: a compiler, CMake, Ninja, libpng,
#         libjpeg-turbo (libjpeg62-turbo-dev; libjpeg-dev where that name is missing, as on
#         Ubuntu), the text engine's FreeType, HarfBuzz and fontconfig, and lgpio where the
#         distribution has it (liblgpio-dev: Raspberry Pi OS, Ubuntu; Debian has none, so the
#         programs run on the simulated board); no test framework
#   test  to build and run the tests (always on the simulated board): the same without lgpio,
#         plus GoogleTest, the DejaVu fonts (also for the checks of the generated font tables
#         and pictures), the fonts the text engine's tests draw, Python's spidev, libgpiod
#         and PIL for the Python example run on the simulated panel, the libgpiod tools
#         (gpiod) run on it too, and Python's headers, pybind11, pytest, numpy and mypy (the
#         type stubs' check) for the Python module's tests
#   python  to build and install the Python module (pip install --no-build-isolation . in a
#         virtual environment): what demo installs, plus Python's headers, pybind11,
#         scikit-build, venv, PIL and the DejaVu fonts
# Runs apt-get through sudo unless it already runs as root.
set -eu
base="g++ cmake ninja-build libpng-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev"
# The text engine's tests draw Latin, Greek, Cyrillic and Arabic (DejaVu), CJK (WenQuanYi Micro
# Hei) and icons (Material Design Icons, Font Awesome).
text_fonts="fonts-wqy-microhei fonts-materialdesignicons-webfont fonts-font-awesome"
python="python3-dev pybind11-dev python3-pybind11 python3-pil"
case "${1:-}" in
  demo) packages=$base ;;
  test) packages="$base libgtest-dev libgmock-dev fonts-dejavu-core fonts-dejavu-extra $text_fonts
          python3-spidev python3-libgpiod gpiod $python python3-pytest python3-numpy python3-mypy" ;;
  python) packages="$base $python python3-skbuild python3-venv fonts-dejavu-core" ;;
  *) echo "usage: sh scripts/install-deps.sh demo|test|python" >&2; exit 64 ;;
esac
root=""
[ "$(id -u)" -eq 0 ] || root=sudo
$root apt-get update -qq  # a new machine may have no package lists yet
if apt-cache show libjpeg62-turbo-dev >/dev/null 2>&1; then
  packages="$packages libjpeg62-turbo-dev"
else
  packages="$packages libjpeg-dev"
fi
if [ "$1" != test ] && apt-cache show liblgpio-dev >/dev/null 2>&1; then
  packages="$packages liblgpio-dev"
fi
# shellcheck disable=SC2086  # the list is split into packages on purpose
$root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $packages
