#!/usr/bin/env bash
# End to end under Xvfb. First without a notification area: the main dialog opens after
# the splash by itself, with a fixed dialog frame (no minimise or maximise function), and
# Esc minimises it (it stays mapped). Then the program sits in a notification area
# (trayer); its main dialog derives a password; with a foreign xterm focused, Ctrl+Alt+F9,
# F8 and F10 (pressed with xdotool, not sent to a window) type the user name, the info
# text and the password into it. Usage: hotkeys_xvfb_test.sh <losmark binary>
set -euo pipefail

binary=$1
for tool in Xvfb setxkbmap trayer xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

for tool in xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

. "$(dirname "$0")/../../support/xvfb_lib.sh"
start_desktop

mkdir -p "$work/prog" "$work/rt" "$work/cfg" "$work/home"
chmod 700 "$work/rt"
cp "$binary" "$work/prog/losmark"
start_losmark() {
  XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" HOME="$work/home" QT_QPA_PLATFORM=xcb \
    "$work/prog/losmark" >>"$work/losmark.log" 2>&1 &
  pids+=($!)
}
caption="Losmark 1.0 [Build: 1.0.1.2]"
main_dialog() { xdotool search --onlyvisible --name "^Losmark 1\.0 \[Build" 2>/dev/null | head -1; }

start_losmark
wait_for 150 eval '[[ -n "$(main_dialog)" ]]' || fail "without a notification area the main dialog did not open"
dialog=$(main_dialog)
# Motif hints: flags, functions (8 minimise, 16 maximise), decorations (32, 64 the same).
motif=$(xprop -id "$dialog" _MOTIF_WM_HINTS | sed 's/.*= //')
IFS=', ' read -r -a hint <<<"$motif"
(( (hint[1] & 24) == 0 && (hint[2] & 96) == 0 )) || fail "main dialog offers minimise or maximise: $motif"
sizes=$(xprop -id "$dialog" WM_NORMAL_HINTS)
grep -q "minimum size: 417 by 416" <<<"$sizes" && grep -q "maximum size: 417 by 416" <<<"$sizes" ||
  fail "main dialog can be resized: $sizes"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
iconic() { xprop -id "$dialog" WM_HINTS | grep -q "Initial state is Iconic State"; }
wait_for 50 iconic || fail "Esc did not minimise the main dialog"
xwininfo -id "$dialog" | grep -q "IsViewable" || fail "Esc hid the main dialog: nothing would bring it back"
first=${pids[-1]}
kill "$first"
wait "$first" || fail "the program did not end normally"

trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
start_losmark

tray_icon() {
  local w
  for w in $(xdotool search --class losmark 2>/dev/null); do
    [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == Losmark ]] && { echo "$w"; return 0; }
  done
  return 1
}
wait_for 150 tray_icon >/dev/null || fail "no notification-area icon"
icon=$(tray_icon)
[[ -z "$(main_dialog)" ]] || fail "with a notification area the main dialog opened by itself"

# Open the main dialog and derive: the focus starts on "Minimieren"; the tab row is the
# next stop, then the info text; two more lead to the user name and to the general
# password (the remember boxes between them are off while saving is off).
xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 80 1
dialog_focused() { [[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" == "$caption" ]]; }
wait_for 100 dialog_focused || fail "main dialog did not open"
xdotool key Tab Tab
xdotool type --delay 20 'example.org'
xdotool key Tab Tab
xdotool type --delay 20 'Alice'
xdotool key Tab Tab
xdotool type --delay 20 'Secret99'
xdotool key Return
sleep 0.3
# A field left empty stops the derivation with a box: the typing missed its fields.
if xdotool search --onlyvisible --name '^Achtung$' >/dev/null 2>&1; then
  fail "the derivation found an empty input: the typed texts missed their fields"
fi

# type_into <file> <keys...>: a foreign xterm records what it receives.
type_into() {
  local file=$1
  shift
  xterm -geometry 80x10+0+450 -title target -e sh -c "cat > '$file'" 2>/dev/null &
  local pid=$!
  pids+=("$pid")
  local window
  wait_for 100 eval 'window=$(xdotool search --onlyvisible --name "^target$" 2>/dev/null | head -1); [[ -n $window ]]' ||
    fail "xterm did not start"
  xdotool windowfocus --sync "$window"
  sleep 0.3
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.4
  done
  wait_for 50 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "xterm did not end"
}

type_into "$work/names.txt" ctrl+alt+F9 Return ctrl+alt+F8 Return ctrl+d
type_into "$work/password.txt" ctrl+alt+F10 ctrl+d ctrl+d

expected_names=$'Alice\nexample.org\n'
[[ "$(cat "$work/names.txt"; echo x)" == "${expected_names}x" ]] ||
  fail "F9/F8 typed $(od -c "$work/names.txt")"
# Worked out by hand from the derivation rules.
[[ "$(cat "$work/password.txt"; echo x)" == "hBhMI7Mi05x" ]] ||
  fail "F10 typed $(od -c "$work/password.txt")"
echo "PASS"
