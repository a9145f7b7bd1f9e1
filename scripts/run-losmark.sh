#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts Losmark from a folder of its own
# (its settings file lies next to the program): ~/Losmark/losmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
install -D build/losmark/app/losmark "$HOME/Losmark/losmark"
# Ctrl+Alt+F8..F10 are the virtual-terminal keys of X's default keymap; free them for the hot keys.
command -v setxkbmap > /dev/null && [ -n "${DISPLAY:-}" ] && setxkbmap -option srvrkeys:none || true
exec "$HOME/Losmark/losmark"
