#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the programs and the tests need.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-qpa-plugins
  libx11-dev libxtst-dev libxkbfile-dev
  fdisk util-linux dosfstools mtools file xxd
  nasm binutils qemu-system-x86 libunicorn-dev
  xvfb xdotool trayer x11-xkb-utils xterm x11-utils
  poppler-utils python3 xdg-utils
  clang-14 libclang-rt-14-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
