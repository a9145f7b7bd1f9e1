#!/usr/bin/env bash
# End to end under Xvfb (no window manager): on a blank disk image the table window is open
# from the start; Ins adds a partition by its size, a second one typed as type 0B; Ctrl+F4
# saves (the boxes answered through the message log); sfdisk reads both on cylinder bounds.
# Exit through the menu, the restart prompt answered "Neustart": a restart is recorded.
# Usage: table_commands_e2e.sh <dvwin binary> <folder for the screenshot>
set -euo pipefail

binary=$1
out=$2
for tool in Xvfb xdotool sfdisk import; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

# Xvfb, the temporary folder and the clean-up are the same as for the other X tests.
. "$(dirname "$0")/../../losmark/app/xvfb_lib.sh"
start_xvfb || fail "no free display for Xvfb"

cyl=$((255 * 63))
image="$work/disk.img"
truncate -s $((60 * cyl * 512)) "$image"
echo 'label: dos' | sfdisk -q "$image"
mkdir -p "$work/rt" "$work/cfg"
chmod 700 "$work/rt"

DVWIN_DISKS="$image" DVWIN_LETTERS= DVWIN_FLOPPIES= \
  DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_MESSAGE_ANSWERS="Yes,No" \
  DVWIN_SHUTDOWN_LOG="$work/shutdown.log" DVWIN_SHELL_LOG="$work/shell.log" \
  XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
  "$binary" >"$work/dvwin.log" 2>&1 &
program=$!
pids+=("$program")

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
wait_window() {
  local w
  wait_for 100 eval "w=\$(window_named '$1'); [[ -n \$w ]]" || fail "no window '$1' ($(cat "$work/dvwin.log"))"
  window_named "$1"
}
main=$(wait_window "Halvoreth Dorvane")
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key F6
sleep 0.3

# add_partition <size in MB> [type]
add_partition() {
  xdotool key Insert
  local dialog
  dialog=$(wait_window "Neue Partition hinzufügen")
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  if [[ $# -gt 1 ]]; then
    xdotool key alt+t ctrl+a
    xdotool type --delay 30 "$2"
  fi
  xdotool key alt+g ctrl+a
  xdotool type --delay 30 "$1"
  sleep 0.3
  if [[ $# -gt 1 ]]; then import -window "$dialog" "$out/partition_dialog.png" || true; fi
  xdotool key Return
  wait_for 50 eval "[[ -z \$(window_named 'Neue Partition hinzufügen') ]]" || fail "the dialog stayed open"
  xdotool windowfocus --sync "$main"
  sleep 0.3
}
add_partition 100
add_partition 200 0b

# Save: the question answered Yes, "no partition is active" answered No.
xdotool key ctrl+F4
wait_for 50 grep -q "Keine Partition ist aktiv" "$work/messages.log" || fail "no save question: $(cat "$work/messages.log")"
sleep 0.5

dump=$(sfdisk --dump "$image")
echo "$dump"
mapfile -t rows < <(sfdisk -q --dump "$image" | grep '^/')
[[ ${#rows[@]} -eq 2 ]] || fail "expected two partitions"
check_row() {
  local row=$1 type=$2 start size
  start=$(sed -E 's/.*start= *([0-9]+).*/\1/' <<<"$row")
  size=$(sed -E 's/.*size= *([0-9]+).*/\1/' <<<"$row")
  grep -q "type=$type" <<<"$row" || fail "not type $type: $row"
  (( start % cyl == 0 || start % cyl == 63 )) || fail "start off a cylinder bound: $row"
  (( (start + size) % cyl == 0 )) || fail "end off a cylinder bound: $row"
}
check_row "${rows[0]}" 6
check_row "${rows[1]}" b
sfdisk --verify "$image" 2>&1 | grep -q "No errors detected" || fail "sfdisk --verify: $(sfdisk --verify "$image" 2>&1)"

# Exit through the menu; the restart prompt's default button restarts.
xdotool key alt+d
sleep 0.3
xdotool key b
prompt=$(wait_window "Bestätigung")
xdotool windowfocus --sync "$prompt"
sleep 0.3
xdotool key alt+n
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "exit code $status"
[[ -s "$work/shutdown.log" ]] || fail "no restart recorded"
cat "$work/shutdown.log"
echo "PASS"
