#!/bin/bash
# DVWin end to end under Xvfb (no window manager): the password typed in lower case, the main
# window with both disks, F7, disk 1's first track saved and a prepared one restored through the
# menu and the file dialogs, Help -> Info, "Beenden" with the restart prompt and "Neustart", then
# a second start at the placement written into the INI file, and two starts that a signal ends.
# Usage: dvwin_xvfb_test.sh <dvwin> <demo_disks> <xvfb_lib.sh> <output folder for the screenshot>
set -u
dvwin=$1
demo=$2
source "$3"
output=${4:-.}
for tool in Xvfb xdotool sfdisk import python3; do
  command -v "$tool" >/dev/null || fail "missing $tool"
done

start_xvfb || fail "no free display for Xvfb"
"$demo" "$work" other || fail "demo disks"
export DVWIN_DISKS="$work/disk1.img@16/63:$work/disk2.img@16/63" DVWIN_LETTERS= DVWIN_FLOPPIES= DVWIN_PLATFORM=2
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export DVWIN_SHUTDOWN_LOG="$work/shutdown.log" DVWIN_SHELL_LOG="$work/shell.log" DVWIN_MESSAGE_LOG="$work/boxes.log"
# The overwrite warning of the restore is answered Yes; the demo's boot manager has no boot
# profile yet, so the question at the end is answered No.
export DVWIN_MESSAGE_ANSWERS=Yes,No
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
focus() { xdotool windowfocus --sync "$1"; }
# A screenshot of the moment a step failed, beside the test's output.
snapshot() { import -window root "$output/dvwin-failure.png" 2>/dev/null; }
# Gone when two searches a little apart both miss it (a search can miss a window that is being
# redrawn or re-mapped).
gone() {
  local search="xdotool search --onlyvisible --name '^$1\$' >/dev/null"
  wait_for 50 bash -c "! $search && sleep 0.3 && ! $search"
}

# The first-track sub-menus of "Datei" have no mnemonic, and which table commands above them are
# enabled depends on the active table window. So the menu is walked from its end: Up from the first
# item wraps to "Beenden", then "Schließen", "Drucken...", "Notfalldiskette erstellen...",
# "Master-Boot-Record speichern" (<from the end> = 5) and "... öffnen" (6); the sub-menu's
# "1. Festplatte" is picked by its mnemonic.
first_track_item() {
  local keys=(alt+d) i
  for ((i = 0; i < $1; i++)); do keys+=(Up); done
  focus "$main"
  xdotool key --delay 150 "${keys[@]}" Right 1
}

# Types a full path into the Qt file dialog's name field and accepts it. The field's completer
# may swallow the first Return; the dialog is then still there and gets another one.
answer_file_dialog() {
  local dialog
  dialog=$(timeout 20 bash -c "$(declare -f window); window '$1'") || fail "no file dialog \"$1\""
  focus "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  if ! gone "$1"; then
    focus "$dialog"
    xdotool key Return
    gone "$1" || fail "file dialog \"$1\" stays open"
  fi
}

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
import -window root "$output/dvwin-main-window.png" || fail "screenshot"

# Disk 1's first track saved through the menu: the file holds LBA 0 to 18 as they are (sector 3
# of a disk without the boot manager is plain on the disk too).
first_track_item 5
answer_file_dialog "Master-Boot-Record speichern" "$work/saved.mbr"
wait_for 300 test -s "$work/saved.mbr" || fail "no saved track: $(snapshot; cat "$work/boxes.log" 2>/dev/null)"
[[ $(stat -c %s "$work/saved.mbr") -eq $((19 * 512)) ]] || fail "saved track size $(stat -c %s "$work/saved.mbr")"
cmp <(dd if="$work/disk1.img" bs=512 count=19 status=none) "$work/saved.mbr" || fail "saved track differs from the disk"

# A prepared track (the first track of another table) restored onto disk 1; the overwrite
# warning is answered Yes through the message log.
dd if="$work/other.img" of="$work/prepared.mbr" bs=512 count=19 status=none
first_track_item 6
answer_file_dialog "Master-Boot-Record öffnen" "$work/prepared.mbr"
restored_track() { cmp -s <(dd if="$work/disk1.img" bs=512 count=19 status=none) "$work/prepared.mbr"; }
wait_for 300 restored_track || fail "track not restored: $(snapshot; cat "$work/boxes.log" "$work/dvwin.log" 2>/dev/null)"
dump() { sfdisk --dump "$1" | sed "s|$1|DISK|"; }
expected=$(dump "$work/other.img")
restored=$(dump "$work/disk1.img")
[[ "$restored" == "$expected" ]] || fail "restored table: $restored (expected $expected)"
grep -q "DISK1 : start= *63, size= *15057, type=c$" <<<"$restored" || fail "restored first entry: $restored"
grep -q "DISK2 : start= *15120, size= *10080, type=7, bootable" <<<"$restored" || fail "restored second entry: $restored"

focus "$main"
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
[[ $(grep -c . "$work/boxes.log") -eq 2 ]] &&
  sed -n 1p "$work/boxes.log" | grep -q "answer=Yes.*Master-Boot-Record wirklich überschreiben" &&
  sed -n 2p "$work/boxes.log" | grep -q "answer=No.*Bootprofil Tabelle enthält Fehler" ||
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
export DVWIN_MESSAGE_ANSWERS=No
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

# --- a desktop session (SIGTERM, platform 1) and a closed terminal (SIGHUP, platform 2) end the program ---
# The main window is open; the program ends with 128 + the signal, writes nothing more to the
# disks, asks nothing, restarts nothing and leaves no file in its temporary folder.
mkdir -p "$work/tmp"
for run in "1 TERM 143" "2 HUP 129"; do
  read -r platform signal expected <<<"$run"
  export DVWIN_PLATFORM=$platform TMPDIR="$work/tmp" DVWIN_MESSAGE_ANSWERS=Yes
  : >"$work/boxes.log"
  run_with_password
  if [[ $platform == 1 ]]; then
    wait_for 50 compgen -G "$work/tmp/dvwin-*/~dvwin.*" || fail "no library file while running"
  fi
  cp "$work/disk1.img" "$work/disk1.before"
  cp "$work/disk2.img" "$work/disk2.before"
  kill -"$signal" "$dvwin_pid"
  wait "$dvwin_pid"
  code=$?
  [[ $code -eq $expected ]] || fail "exit code $code after SIG$signal: $(cat "$work/dvwin.log")"
  cmp -s "$work/disk1.img" "$work/disk1.before" && cmp -s "$work/disk2.img" "$work/disk2.before" ||
    fail "a disk changed after SIG$signal"
  [[ ! -s "$work/boxes.log" ]] || fail "boxes after SIG$signal: $(cat "$work/boxes.log")"
  [[ ! -s "$work/shutdown.log" ]] || fail "restart after SIG$signal: $(cat "$work/shutdown.log")"
  left=$(find "$work/tmp" -mindepth 1 ! -type d; find "$work/tmp" -mindepth 1 -type d ! -name "dvwin-$(id -u)")
  [[ -z $left ]] || fail "left behind after SIG$signal: $left"
  flock -n "$XDG_RUNTIME_DIR/dvwin.lock" true || fail "lock still held after SIG$signal"
  # Only an orderly end closes the single-instance socket; a killed program leaves it.
  [[ ! -e "$XDG_RUNTIME_DIR/dvwin.socket" ]] || fail "not ended in order after SIG$signal"
done
echo PASS
