#!/bin/sh
# Makes a sysroot for a cross build from Debian's packages of another architecture, without
# installing them (installing multiarch -dev packages would upgrade the host's libc):
#   scripts/make-sysroot.sh armhf|arm64 DIR
# It adds the architecture to dpkg and refreshes the package lists, downloads what the build and
# the tests link against (with their run-time dependencies), and unpacks it into DIR with the
# merged /usr layout of a current system. Run as root (apt-get download, dpkg --add-architecture).
set -eu
arch=${1:?usage: scripts/make-sysroot.sh armhf|arm64 DIR}
dir=${2:?usage: scripts/make-sysroot.sh armhf|arm64 DIR}
case $arch in armhf | arm64) ;; *) # Fonts and their configuration are the host's: under qemu-user -L the sysroot's copies would
# shadow them.
rm -rf "$dir/etc/fonts" "$dir/usr/share/fonts" "$dir/usr/share/fontconfig"
# HarfBuzz's CMake package names its files by absolute paths: make them the sysroot's.
for config in "$dir"/usr/lib/*/cmake/harfbuzz/harfbuzz-config.cmake; do
  [ -f "$config" ] && sed -i 's|"/usr/|"${CMAKE_SYSROOT}/usr/|' "$config"
done
echo "make-sysroot: unknown architecture '$arch'" >&2; exit 64 ;; esac
dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
apt-get update -qq
libjpeg=libjpeg62-turbo-dev
apt-cache show "$libjpeg:$arch" >/dev/null 2>&1 || libjpeg=libjpeg-dev
wanted="libc6-dev libstdc++-12-dev libpng-dev $libjpeg libfreetype-dev libharfbuzz-dev
        libfontconfig-dev libgtest-dev libgmock-dev"
# shellcheck disable=SC2086  # the list is split into packages on purpose
packages=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(for p in $wanted; do printf '%s:%s ' "$p" "$arch"; done) |
  grep -E "^[a-z0-9][^ ]*:$arch\$" |
  grep -v -E '^(dpkg|cdebconf|debconf|install-info|perl|libperl|icu-devtools|gir1\.2|python3|libpython|coreutils|tar|bash|util-linux|login|passwd|mount)' |
  sort -u)
debs=$(mktemp -d)
# shellcheck disable=SC2086
(cd "$debs" && chmod 777 . && apt-get download $packages >/dev/null)
mkdir -p "$dir/usr"
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
rm -r "$debs"
# Merged /usr, as the linker scripts and the dynamic loader's paths expect.
for top in lib bin sbin; do
  if [ -d "$dir/$top" ] && [ ! -L "$dir/$top" ]; then
    mkdir -p "$dir/usr/$top"
    cp -a "$dir/$top/." "$dir/usr/$top/"
    rm -r "${dir:?}/$top"
  fi
  [ -e "$dir/$top" ] || ln -s "usr/$top" "$dir/$top"
done
# Fonts and their configuration are the host's: under qemu-user -L the sysroot's copies would
# shadow them.
rm -rf "$dir/etc/fonts" "$dir/usr/share/fonts" "$dir/usr/share/fontconfig"
# HarfBuzz's CMake package names its files by absolute paths: make them the sysroot's.
for config in "$dir"/usr/lib/*/cmake/harfbuzz/harfbuzz-config.cmake; do
  [ -f "$config" ] && sed -i 's|"/usr/|"${CMAKE_SYSROOT}/usr/|' "$config"
done
echo "make-sysroot: $arch sysroot in $dir: $(echo "$packages" | wc -l) packages"
