#!/usr/bin/env bash
# End to end under Xvfb with a window manager (openbox). First without a notification area:
# the main dialog opens after the splash by itself, with a fixed dialog frame (no minimise or
# maximise function). The entries window opened over it is transient for it and stays above
# it, active, when the greyed dialog is clicked, and the greyed dialog refuses a close request.
# The delete-all question, too, keeps the focus on such a click. Qt's own texts are German: the
# question answers Alt+J ("&Ja"). Esc minimises the dialog; restored by the window manager, it
# comes back normal and active when the update window or the password list closes. Then the
# program sits in a notification area (trayer); its main dialog derives a password; with a
# foreign xterm focused, Ctrl+Alt+F9, F8 and F10 (pressed with xdotool, not sent to a window)
# type the user name, the info text and the password into it; the entries window again stays
# above the greyed dialog with the focus, and the dialog refuses to close. Minimised by the
# window manager, the dialog comes back normal and active through the icon's "Anzeigen".
# Usage: hotkeys_xvfb_test.sh <losmark binary>
set -euo pipefail

binary=$1
for tool in Xvfb setxkbmap trayer xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

for tool in xprop openbox wmctrl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

. "$(dirname "$0")/../../support/xvfb_lib.sh"
start_desktop

mkdir -p "$work/prog" "$work/rt" "$work/cfg" "$work/home"
chmod 700 "$work/rt"
# Its own settings, without the iconify animation: a click right after a restore would land
# on a frame still moving.
mkdir -p "$work/cfg/openbox"
sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' /etc/xdg/openbox/rc.xml \
  >"$work/cfg/openbox/rc.xml"
HOME="$work/home" XDG_CONFIG_HOME="$work/cfg" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for 50 wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"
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
# Points in the main dialog (window coordinates): the first and the third tab, the "edit"
# button of the info text, spots of the frame beside the entries window and below a question,
# and on the settings tab "Alle Einstellungen und Einträge löschen", "Kennwort-Liste erstellen
# und ausdrucken" and "Im Internet nach einer neuen Version suchen".
tab_passwords=(65 21) tab_settings=(287 21) edit_info=(363 99) beside=(5 200) below=(5 405)
delete_all=(208 220) password_list=(208 301) update_check=(208 328)
# "Schließen" in the update window.
update_close=(214 163)
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

window_state() { xprop -id "$1" WM_STATE _NET_WM_STATE 2>&1 | tr -s '\n\t' '  '; }
active_window() { xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //'; }
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //'; }
# above <window> <other>: window is stacked above other (the list runs bottom to top).
above() {
  local w seen_other=
  for w in $(stacking | tr ',' ' '); do
    (($w == $2)) && seen_other=1
    (($w == $1)) && [[ -n $seen_other ]] && return 0
  done
  return 1
}
normal() { [[ "$(window_state "$1")" == *"window state: Normal"* && "$(window_state "$1")" != *_NET_WM_STATE_HIDDEN* ]]; }
iconic() { [[ "$(window_state "$1")" == *"window state: Iconic"* ]]; }
normal_and_active() { normal "$1" && (($(active_window) == $1)); }
seen() { echo "main dialog $(window_state "$dialog"), active window $(active_window)"; }
# other_window <name pattern>: a visible window of that name other than the main dialog.
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [[ $w != "$dialog" ]] && { echo "$w"; return 0; }
  done
  return 1
}
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*# //p'; }
# expect_transient <window> <what>: the window manager keeps it above the main dialog.
expect_transient() {
  local owner
  owner=$(transient_for "$1")
  [[ -n $owner ]] && (($owner == dialog)) ||
    fail "$2 is transient for ${owner:-no window}, not for the main dialog $(printf 0x%x "$dialog")"
}

user_time() { xprop -id "$1" _NET_WM_USER_TIME | sed -n 's/.* = //p'; }
# stays_active <window>: the active window for a second.
stays_active() {
  local _
  for _ in $(seq 10); do
    (($(active_window) == $1)) || return 1
    sleep 0.1
  done
}
# click_greyed_dialog <waiting window> <what> <x> <y>: a click on the greyed main dialog beside
# the window it waits for reaches the program (the dialog's user time moves on); the focus stays
# with the waiting window, which stays above the dialog.
click_greyed_dialog() {
  local before
  before=$(user_time "$dialog")
  click "$dialog" "$3" "$4"
  wait_for 50 eval '[[ $(user_time "$dialog") != "$before" ]]' ||
    fail "$2: the click did not reach the greyed main dialog (its user time stayed $before)"
  wait_for 50 stays_active "$1" ||
    fail "$2: after a click on the greyed main dialog, awaited $(printf 0x%x "$1") active; saw $(seen)"
  above "$1" "$dialog" ||
    fail "$2: the click on the greyed main dialog buried $(printf 0x%x "$1"): stacking $(stacking)"
}

# check_greyed_dialog_waits <what>: the entries window opens over the main dialog; a click on
# the greyed dialog leaves it above with the focus, and a close request to the greyed dialog
# does nothing.
check_greyed_dialog_waits() {
  local entries
  click "$dialog" "${tab_passwords[@]}"
  click "$dialog" "${edit_info[@]}"
  wait_for 50 eval 'entries=$(other_window "^Zusatzinfos$")' || fail "$1: \"edit\" opened no entries window"
  expect_transient "$entries" "$1: the entries window"
  click_greyed_dialog "$entries" "$1: the entries window" "${beside[@]}"
  wmctrl -i -c "$dialog"
  # Nothing is to happen: two seconds for the dialog to go away.
  if wait_for 20 eval '! normal "$dialog"'; then
    fail "$1: the greyed main dialog took a close request: $(seen)"
  fi
  wmctrl -i -c "$entries"
  wait_for 50 eval '! xdotool search --onlyvisible --name "^Zusatzinfos$" >/dev/null 2>&1' ||
    fail "$1: the entries window did not close"
  wait_for 50 normal_and_active "$dialog" ||
    fail "$1: after the entries window closed, awaited the main dialog normal and active; saw $(seen)"
}

# minimise_and_restore: Esc minimises the main dialog (without a notification area nothing
# could bring a hidden one back); the window manager restores it.
minimise_and_restore() {
  xdotool windowactivate --sync "$dialog"
  xdotool key Escape
  wait_for 50 iconic "$dialog" || fail "Esc did not minimise the main dialog: $(seen)"
  wmctrl -i -a "$dialog"
  wait_for 50 normal_and_active "$dialog" || fail "the window manager did not restore the main dialog: $(seen)"
}

check_greyed_dialog_waits "without a notification area"

# Qt's own texts come from the program's translation: the question's "&Ja" answers Alt+J.
click "$dialog" "${tab_settings[@]}"
click "$dialog" "${delete_all[@]}"
question=
wait_for 50 eval 'question=$(other_window "^Achtung$")' || fail "\"Alle Einstellungen und Einträge löschen\" asked nothing"
expect_transient "$question" "the question \"Achtung\""
click_greyed_dialog "$question" "the question \"Achtung\"" "${below[@]}"
xdotool windowactivate --sync "$question"
xdotool key alt+j
if ! wait_for 30 eval '! other_window "^Achtung$" >/dev/null'; then
  xdotool key alt+y
  if wait_for 30 eval '! other_window "^Achtung$" >/dev/null'; then
    fail "losmark's main loads no Qt translation: the question's buttons answer Alt+Y (\"&Yes\"), not Alt+J (\"&Ja\")"
  fi
  fail "the question \"Achtung\" answered neither Alt+J nor Alt+Y"
fi
wait_for 50 normal_and_active "$dialog" || fail "after the question the main dialog is not back: $(seen)"

# Windows that hide the main dialog show it again, normal and active, also after it was
# minimised and restored by the window manager.
minimise_and_restore
click "$dialog" "${update_check[@]}"
wait_for 50 eval 'update=$(other_window "^Losmark 1\.0 \[Build")' || fail "no update window"
expect_transient "$update" "the update window"
click "$update" "${update_close[@]}"
wait_for 50 normal_and_active "$dialog" ||
  fail "after \"Schließen\" of the update window, awaited the main dialog normal and active; saw $(seen)"

minimise_and_restore
click "$dialog" "${password_list[@]}"
wait_for 50 eval 'list=$(other_window "^Losmark 1\.0 \[Build")' || fail "no password-list window"
expect_transient "$list" "the password-list window"
wmctrl -i -c "$list"
wait_for 50 normal_and_active "$dialog" ||
  fail "after the password list closed, awaited the main dialog normal and active; saw $(seen)"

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
dialog=$(main_dialog)
check_greyed_dialog_waits "with a notification area"

# Minimised by the window manager (it stays open), the main dialog comes back normal and active
# through "Anzeigen" of the icon's menu (the first item).
xdotool windowminimize "$dialog"
wait_for 50 iconic "$dialog" || fail "the window manager did not minimise the main dialog: $(seen)"
xdotool mousemove --window "$icon" 8 8 click 3
menu_open() { xdotool search --onlyvisible --class losmark 2>/dev/null | grep -qvx -e "$icon" -e "$dialog"; }
wait_for 50 menu_open || fail "a right click on the icon opened no menu"
xdotool key Down Return
wait_for 50 normal_and_active "$dialog" ||
  fail "after \"Anzeigen\", awaited the minimised main dialog normal and active; saw $(seen)"
echo "PASS"
