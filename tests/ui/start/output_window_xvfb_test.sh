#!/usr/bin/env bash
# The output window on a real X server without a window manager: centred, 607 x 457, lines of
# the run in it, and "Schließen" (the focused default button) ends the program with the exit code;
# SIGTERM while a question of the run waits ends it without a change and without files left.
# output_window_xvfb_test.sh <dvwin>
set -euo pipefail
dvwin=$1
# Xvfb, the temporary folder and the clean-up are the same as for the other X tests.
. "$(dirname "$0")/../../support/xvfb_lib.sh"
for tool in Xvfb xdotool import sfdisk fsck.fat; do
  command -v "$tool" >/dev/null || fail "missing $tool"
done
start_xvfb || fail "no free display for Xvfb"
# wait_until <seconds> <command...>: succeeds once the command does; fails when the time is up,
# well inside ctest's limit for the whole test, so that the caller can say what it saw.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
unset QT_QPA_PLATFORM

truncate -s $((16 * 255 * 63 * 512)) "$work/a.img"
mkdir -m 700 "$work/run"
export DVWIN_DISKS=$work/a.img XDG_RUNTIME_DIR=$work/run DVWIN_MESSAGE_LOG=$work/boxes.log
export DVWIN_SHUTDOWN_LOG=$work/shutdown.log XDG_CONFIG_HOME=$work/config

"$dvwin" /P:DATA-50 /P &
app=$!
pids+=("$app")
win=$(timeout 20 xdotool search --sync --onlyvisible --name "Halvoreth Dorvane" | head -n1) ||
  fail "no output window \"Halvoreth Dorvane\" within 20 s (program $(kill -0 "$app" 2>/dev/null && echo running || echo ended))"
# Wait for the options to finish: the button then says "Schließen". The new partition's volume
# complete on the disk (its last writes make it pass fsck.fat) leaves only the listing to run,
# which reads no input.
volume_done() {
  local row start size
  row=$(sfdisk -q --dump "$work/a.img" 2>/dev/null | grep '^/' | head -n1) || return 1
  start=$(sed -E 's/.*start= *([0-9]+).*/\1/' <<<"$row")
  size=$(sed -E 's/.*size= *([0-9]+).*/\1/' <<<"$row")
  dd if="$work/a.img" of="$work/part.img" bs=512 skip="$start" count="$size" 2>/dev/null &&
    fsck.fat -n "$work/part.img" >"$work/fsck.log" 2>&1
}
wait_until 40 volume_done ||
  fail "the options did not finish in 40 s (awaited: a first partition that passes fsck.fat);" \
    "sfdisk: $(sfdisk -d "$work/a.img" 2>&1); fsck.fat: $(cat "$work/fsck.log" 2>/dev/null)"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"
grep -q "Position: 208,155" <<<"$geometry" || fail "not centred: $geometry"
grep -q "Geometry: 607x457" <<<"$geometry" || fail "wrong size: $geometry"
import -window "$win" "$work/window.png" && [[ -s $work/window.png ]] || fail "no screenshot"
[[ -n ${DVWIN_SCREENSHOT:-} ]] && cp "$work/window.png" "$DVWIN_SCREENSHOT"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key Return
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_until 10 ended || fail "the program did not end within 10 s of Return (window: $(xdotool getwindowname "$win" 2>&1))"
set +e
wait "$app"
code=$?
set -e
sfdisk -d "$work/a.img" | grep -q "start=  *63" || fail "no partition added"
[[ $code == 1 ]] || fail "exit code $code instead of the used count 1"

# SIGTERM while the question of CLEARMBR waits (platform 1, with the 16-bit library's file): the
# box goes without an answer, nothing is cleared, the option after it never runs, the program ends
# with 128 + 15 and leaves no file in its temporary folder.
mkdir -p "$work/tmp"
cp "$work/a.img" "$work/before.img"
(
  unset DVWIN_MESSAGE_LOG
  export DVWIN_PLATFORM=1 TMPDIR=$work/tmp
  exec "$dvwin" /CL /P:1=0C
) &
app=$!
pids+=("$app")
timeout 20 xdotool search --sync --onlyvisible --name "^Bestätigung\$" >/dev/null ||
  fail "no question \"Bestätigung\" within 20 s; visible windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>&1)"
compgen -G "$work/tmp/dvwin-*/~dvwin.*" >/dev/null || fail "no library file while running"
kill -TERM "$app"
set +e
wait "$app"
code=$?
set -e
[[ $code == 143 ]] || fail "exit code $code after SIGTERM"
cmp -s "$work/a.img" "$work/before.img" || fail "the disk changed: $(sfdisk -d "$work/a.img")"
left=$(find "$work/tmp" -mindepth 1 ! -type d; find "$work/tmp" -mindepth 1 -type d ! -name "dvwin-$(id -u)")
[[ -z $left ]] || fail "left behind: $left"
flock -n "$XDG_RUNTIME_DIR/dvwin.lock" true || fail "lock still held"
# Only an orderly end closes the single-instance socket; a killed program leaves it.
[[ ! -e "$XDG_RUNTIME_DIR/dvwin.socket" ]] || fail "not ended in order"
echo PASS
