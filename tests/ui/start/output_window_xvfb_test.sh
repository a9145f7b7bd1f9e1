#!/usr/bin/env bash
# The output window on a real X server without a window manager: centred, 607 x 457, lines of
# the run in it, and "Schließen" (the focused default button) ends the program with the exit code.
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
# Wait for the options to finish: the button then says "Schließen".
sleep 1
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
echo PASS
