#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the programs and the tests need.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-qpa-plugins qt6-translations-l10n
  libx11-dev libxtst-dev libxkbfile-dev
  fdisk util-linux dosfstools e2fsprogs mtools file xxd strace
  nasm binutils qemu-system-x86 libunicorn-dev
  xvfb xdotool trayer openbox wmctrl x11-xkb-utils xterm x11-utils imagemagick
  poppler-utils python3 xdg-utils desktop-file-utils
  zip dynamite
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

# node-pkware, an implode tool nobody here wrote, checks the archive reader's decoder (pinned).
if ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi
pkware="$(cd "$(dirname "$0")/.." && pwd)/build/node-pkware"
if [ ! -x "$pkware/node_modules/.bin/implode" ]; then
  mkdir -p "$pkware"
  if ! npm install --silent --no-audit --no-fund --prefix "$pkware" node-pkware@5.1.0 >/dev/null 2>&1; then
    # In CI the cross-check must run: a failed install fails the run instead of skipping it.
    if [ "${CI:-}" = true ]; then
      echo "node-pkware could not be installed into $pkware" >&2
      exit 1
    fi
    echo "node-pkware could not be installed; the decoder's cross-check is skipped" >&2
  fi
fi
