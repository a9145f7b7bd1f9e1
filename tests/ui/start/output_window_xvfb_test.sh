#!/usr/bin/env bash
# The output window on a real X server without a window manager: centred, 607 x 457, lines of
# the run in it, and "Schließen" (the focused default button) ends the program with the exit code;
# SIGTERM while a question of the run waits ends it without a change and without files left.
# output_window_xvfb_test.sh <dvwin>
set -euo pipefail
dvwin=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || fail "missing $tool"
done

display=
for n in $(seq $((500 + RANDOM % 300)) 899); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -noreset -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
  pid=$!
  for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null && [[ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" == "$pid" ]]; then
    pids+=("$pid")
    display=:$n
    break
  fi
  kill "$pid" 2>/dev/null || true
done
[[ -n $display ]] || fail "no Xvfb"
export DISPLAY=$display
unset QT_QPA_PLATFORM

truncate -s $((16 * 255 * 63 * 512)) "$work/a.img"
mkdir -m 700 "$work/run"
export DVWIN_DISKS=$work/a.img XDG_RUNTIME_DIR=$work/run DVWIN_MESSAGE_LOG=$work/boxes.log
export DVWIN_SHUTDOWN_LOG=$work/shutdown.log XDG_CONFIG_HOME=$work/config

"$dvwin" /P:DATA-50 /P &
app=$!
pids+=("$app")
win=$(timeout 30 xdotool search --sync --onlyvisible --name "Halvoreth Dorvane" | head -n1) || fail "no output window"
# Wait for the options to finish: the button then says "Schließen". The new partition's volume
# complete on the disk (its last writes make it pass fsck.fat) leaves only the listing to run,
# which reads no input.
volume_done() {
  local row start size
  row=$(sfdisk -q --dump "$work/a.img" 2>/dev/null | grep '^/' | head -n1) || return 1
  start=$(sed -E 's/.*start= *([0-9]+).*/\1/' <<<"$row")
  size=$(sed -E 's/.*size= *([0-9]+).*/\1/' <<<"$row")
  dd if="$work/a.img" of="$work/part.img" bs=512 skip="$start" count="$size" 2>/dev/null &&
    fsck.fat -n "$work/part.img" >/dev/null 2>&1
}
for _ in $(seq 300); do volume_done && break; sleep 0.1; done
volume_done || fail "the options did not finish: $(sfdisk -d "$work/a.img" 2>&1)"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"
grep -q "Position: 208,155" <<<"$geometry" || fail "not centred: $geometry"
grep -q "Geometry: 607x457" <<<"$geometry" || fail "wrong size: $geometry"
import -window "$win" "$work/window.png" && [[ -s $work/window.png ]] || fail "no screenshot"
[[ -n ${DVWIN_SCREENSHOT:-} ]] && cp "$work/window.png" "$DVWIN_SCREENSHOT"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key Return
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end on Return"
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
timeout 30 xdotool search --sync --onlyvisible --name "^Bestätigung\$" >/dev/null || fail "no question"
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
