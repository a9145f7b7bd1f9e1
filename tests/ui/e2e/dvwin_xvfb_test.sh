#!/bin/bash
# DVWin end to end under Xvfb (no window manager): the password typed in lower case, the main
# window with both disks, F7, Help -> Info, "Beenden" with the restart prompt and "Neustart",
# then a second start at the placement written into the INI file.
# Usage: dvwin_xvfb_test.sh <dvwin> <demo_disks> <xvfb_lib.sh> <output folder for the screenshot>
set -u
dvwin=$1
demo=$2
source "$3"
output=${4:-.}

start_xvfb || fail "no free display for Xvfb"
"$demo" "$work" || fail "demo disks"
export DVWIN_DISKS="$work/disk1.img@16/63:$work/disk2.img@16/63" DVWIN_LETTERS= DVWIN_FLOPPIES= DVWIN_PLATFORM=2
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export DVWIN_SHUTDOWN_LOG="$work/shutdown.log" DVWIN_SHELL_LOG="$work/shell.log" DVWIN_MESSAGE_LOG="$work/boxes.log"
# The demo's boot manager has no boot profile yet: the question at the end is answered No.
export DVWIN_MESSAGE_ANSWERS=No
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
focus() { xdotool windowfocus --sync "$1"; }

run_with_password() {
  "$dvwin" >"$work/dvwin.log" 2>&1 &
  dvwin_pid=$!
  pids+=("$dvwin_pid")
  local prompt
  prompt=$(timeout 30 bash -c "$(declare -f window); window 'Wendrake Kennwort'") || fail "no password prompt"
  focus "$prompt"
  xdotool type --delay 30 geheim
  xdotool key Return
  main=$(timeout 30 bash -c "$(declare -f window); window 'Halvoreth Dorvane'") || fail "no main window"
  focus "$main"
}

# --- first run ---------------------------------------------------------------------------
run_with_password
sleep 0.5
xdotool key F7
sleep 0.5
if command -v import >/dev/null; then
  import -window root "$output/dvwin-main-window.png" || fail "screenshot"
fi
xdotool key alt+h i
about=$(timeout 20 bash -c "$(declare -f window); window 'Info über'") || fail "no about box"
focus "$about"
xdotool key Escape
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^Info über\$' >/dev/null" || fail "about box stays"
focus "$main"
xdotool key alt+d b
prompt=$(timeout 20 bash -c "$(declare -f window); window 'Bestätigung'") || fail "no restart prompt: $(cat "$work/boxes.log" 2>/dev/null; kill -0 $dvwin_pid && echo running; cat "$work/dvwin.log")"
focus "$prompt"
xdotool key alt+n
wait "$dvwin_pid"
code=$?
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/dvwin.log")"
grep -qx "reboot" "$work/shutdown.log" || fail "no restart recorded: $(cat "$work/shutdown.log" 2>/dev/null)"
[[ $(grep -c . "$work/boxes.log") -eq 1 ]] && grep -q "answer=No.*Bootprofil Tabelle enthält Fehler" "$work/boxes.log" ||
  fail "unexpected boxes: $(cat "$work/boxes.log")"
ini="$XDG_CONFIG_HOME/Halvoreth/Dorvane.ini"
grep -q "Harddisk2" "$ini" || fail "table windows not stored: $(cat "$ini")"

# --- second run at a placement of our own ----------------------------------------------
python3 - "$ini" <<'PY'
import re, sys
p = sys.argv[1]
text = open(p).read()
values = {"Left": 100, "Top": 80, "Width": 700, "Height": 500, "State": 0}
for k, v in values.items():
    text = re.sub(r"(Windows\\Main\\%s=).*" % k, r"\g<1>%d" % v, text)
open(p, "w").write(text)
PY
: >"$work/shutdown.log"
run_with_password
geometry=$(xdotool getwindowgeometry "$main")
echo "$geometry"
grep -q "Position: 100,80" <<<"$geometry" || fail "position: $geometry ($(cat "$ini"))"
grep -q "Geometry: 700x500" <<<"$geometry" || fail "size: $geometry"
xdotool key alt+d b
wait "$dvwin_pid"
code=$?
[[ $code -eq 0 ]] || fail "second exit code $code"
[[ ! -s "$work/shutdown.log" ]] || fail "second run restarted: $(cat "$work/shutdown.log")"
echo PASS
