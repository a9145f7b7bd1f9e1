#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, creates the demo disk images in demo/ and runs
# DVWin on them: "dvwin /DEBUG" writes its diagnostics report about both disks, then the command
# line lists the first disk's table (in its output window, or hidden with its exit code printed
# when there is no screen).
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a desktop session (root on a console) Qt warns about a missing runtime folder before
# every run: the runs share a private one (mode 0700) instead.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/dvwin-runtime.XXXXXX")
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
bash scripts/build.sh
disks=$(bash scripts/make-demo-disks.sh demo)
mkdir -p demo/bin
cp build/ui/dvwin demo/bin/dvwin
export DVWIN_DISKS=$disks
echo "DVWIN_DISKS=$DVWIN_DISKS"
if [ -z "${DISPLAY:-}" ]; then
  # No screen: message boxes go to the terminal.
  export QT_QPA_PLATFORM=offscreen DVWIN_MESSAGE_LOG=${DVWIN_MESSAGE_LOG:-/dev/stdout}
fi
demo/bin/dvwin /DEBUG
echo "Report: $PWD/demo/bin/dvwin.DBG"

if [ -z "${DISPLAY:-}" ]; then
  set +e
  demo/bin/dvwin /HIDDEN /PARTITION
  code=$?
  set -e
  echo "dvwin /HIDDEN /PARTITION: exit code $code (used entries of the first disk's table)"
else
  echo "dvwin /PARTITION: the table of the first disk; close its window with \"Schließen\""
  set +e
  demo/bin/dvwin /PARTITION
  echo "exit code $?"
  set -e
fi

# Then the windowed program on the same disks: on the screen when there is one; otherwise under
# Xvfb, where a screenshot is saved and the program is ended through its own menu.
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-$PWD/demo/config}
if [ -n "${DISPLAY:-}" ]; then
  demo/bin/dvwin
else
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    export QT_QPA_PLATFORM=xcb DVWIN_SHELL_LOG=$PWD/demo/shell.log
    demo/bin/dvwin & pid=$!
    main=$(timeout 30 xdotool search --sync --onlyvisible --name "^Halvoreth Dorvane\$" | head -1)
    sleep 1
    import -window root demo/dvwin-screenshot.png && echo "Screenshot: $PWD/demo/dvwin-screenshot.png"
    xdotool windowfocus --sync "$main" key alt+d b
    wait $pid'
fi
