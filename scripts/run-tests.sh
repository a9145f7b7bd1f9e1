#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
# A restart or power-off requested by a test is only recorded in the shutdown log.
set -euo pipefail
cd "$(dirname "$0")/.."
export DVWIN_SHUTDOWN_LOG=${DVWIN_SHUTDOWN_LOG:-$PWD/build/shutdown-requests.log}
unset DVWIN_DISKS DVWIN_LETTERS DVWIN_FLOPPIES DVWIN_MESSAGE_LOG DVWIN_MESSAGE_ANSWERS DVWIN_PRINT_TO
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
