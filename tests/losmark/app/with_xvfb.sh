#!/usr/bin/env bash
# Runs a command under its own Xvfb: with_xvfb.sh <command> [arguments...]
set -euo pipefail
. "$(dirname "$0")/../../support/xvfb_lib.sh"
start_desktop
"$@"
