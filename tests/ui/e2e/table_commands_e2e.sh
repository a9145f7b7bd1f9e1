#!/usr/bin/env bash
# End to end under Xvfb (no window manager before the last part): on a blank disk image the
# table window is open from the start; Ins adds a partition by its size, a second one typed as
# type 0B; Ctrl+F4 saves (the boxes answered through the message log); sfdisk reads both on
# cylinder bounds.
# Then: Space activates partition 1, the wizard formats it (fsck.fat, minfo), a file goes in
# with mcopy, the partition is copied onto partition 2 (mtype reads the file there), Ctrl+P
# prints into a PDF (pdftotext), Ctrl+F4 saves: partition 1 bootable, partition 2 with the
# source's FAT 16 type. Exit through the menu, "Neustart": a restart is recorded.
# After the restart partition 1 has the letter C: Ctrl+F4 closes the window, F6 opens it again,
# and its pop-up menu's Explorer and ScanDisk reach the shell (its log) for C:.
# Then SIGTERM (sent by strace at a sector write) while the wizard formats: the format finishes,
# then the program ends with 143; while a copy runs, the copy is cancelled as by "Abbruch" and
# leaves no file system; at the write of the destination's boot record a copy, past its last
# block, ends whole (FAT and ext2: e2fsck finds it clean).
# Last, under a window manager (openbox), a long copy on a large sparse disk while the table of a
# second disk is unsaved: clicking the greyed main window leaves "Fortschritt" focused and on top,
# a close request to the main window (its frame's close button) neither ends the program nor asks
# to save, the copy goes on, and Esc after another click cancels it (no sector write follows);
# then the program closes. Then, with the logical drives' window open and changed, a close request
# to the main window asks that window's question first (Abbrechen, Nein, Ja in turn).
# Usage: table_commands_e2e.sh <dvwin binary> <folder for the screenshot>
set -euo pipefail

binary=$1
out=$2
for tool in Xvfb xdotool sfdisk import fsck.fat e2fsck minfo mcopy mtype pdftotext strace blkid openbox xprop xwininfo mkfs.fat mkfs.ext2 wmctrl python3 cmp; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

# Xvfb, the temporary folder and the clean-up are the same as for the other X tests.
. "$(dirname "$0")/../../support/xvfb_lib.sh"
start_xvfb || fail "no free display for Xvfb"

cyl=$((255 * 63))
image="$work/disk.img"
truncate -s $((60 * cyl * 512)) "$image"
echo 'label: dos' | sfdisk -q "$image"
mkdir -p "$work/rt" "$work/cfg"
chmod 700 "$work/rt"

DVWIN_DISKS="$image" DVWIN_LETTERS= DVWIN_FLOPPIES= \
  DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_MESSAGE_ANSWERS="Yes,No,Yes,Yes" DVWIN_PRINT_TO="$work/report.pdf" \
  DVWIN_SHUTDOWN_LOG="$work/shutdown.log" DVWIN_SHELL_LOG="$work/shell.log" \
  XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
  "$binary" >"$work/dvwin.log" 2>&1 &
program=$!
pids+=("$program")

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
visible_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null; done |
    sort -u | paste -sd '|'
}
# Prints the window's id. Called inside $(...): its failure goes to standard error, where ctest
# shows it, and the script ends on the failed assignment (set -e).
wait_window() {
  local w
  wait_for 100 eval "w=\$(window_named '$1'); [[ -n \$w ]]" ||
    fail "no window '$1' within 10 s; visible: $(visible_windows); program output: $(cat "$work/dvwin.log")" >&2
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
wait_for 50 eval '[[ $(sfdisk -q --dump "$image" 2>/dev/null | grep -c "^/") -eq 2 ]]' ||
  fail "the table was not written: $(sfdisk --dump "$image" 2>&1)"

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

part_file() {  # part_file <row of sfdisk -q --dump> <name>: the partition cut out of the image
  local start size
  start=$(sed -E 's/.*start= *([0-9]+).*/\1/' <<<"$1")
  size=$(sed -E 's/.*size= *([0-9]+).*/\1/' <<<"$1")
  dd if="$image" of="$work/$2" bs=512 skip="$start" count="$size" 2>/dev/null
  echo "$start"
}
# fsck_part <row of sfdisk -q --dump> <name>: the partition cut out and checked; fails with
# fsck.fat's output, which must also hold neither a warning nor an error.
fsck_part() {
  local fsck
  part_file "$1" "$2" >/dev/null
  fsck=$(fsck.fat -n "$work/$2" 2>&1) || fail "fsck.fat on $2 (exit code $?): $fsck"
  grep -qiE "warning|error" <<<"$fsck" && fail "fsck.fat on $2: $fsck"
  return 0
}
# The volume complete on the disk: its last writes (the FAT's first entries) make it pass fsck.fat.
volume_done() { part_file "$1" "$2" >/dev/null && fsck.fat -n "$work/$2" >/dev/null 2>&1; }

# Datei, Partition kopieren; the third row of the target tree (2. Partition of the disk) clicked.
choose_second_partition_as_target() {
  xdotool key alt+d
  sleep 0.3
  xdotool key k
  target=$(wait_window "Partition kopieren")
  xdotool windowfocus --sync "$target"
  sleep 0.3
  xdotool mousemove --window "$target" 100 73 click 1
  sleep 0.3
}
# The selected row through the wizard: Bearbeiten, Formatieren, Weiter, Fertig stellen.
format_with_wizard() {
  xdotool key alt+b
  sleep 0.3
  xdotool key f
  wizard=$(wait_window "Partition formatieren")
  xdotool windowfocus --sync "$wizard"
  sleep 0.3
  xdotool key alt+w
  sleep 0.3
  xdotool key alt+f
}

# Activate and format partition 1 through the window and the wizard.
xdotool key F6
sleep 0.5
xdotool key space
sleep 0.3
format_with_wizard
# Once the volume is complete the wizard reads no more input before its "Schließen" takes Return.
wait_for 150 volume_done "${rows[0]}" part1.img || fail "the format did not finish: $(fsck.fat -n "$work/part1.img" 2>&1)"
xdotool key Return
wait_for 50 eval "[[ -z \$(window_named 'Partition formatieren') ]]" || fail "the wizard stayed open"
first_start=$(part_file "${rows[0]}" part1.img)
fsck_part "${rows[0]}" part1.img
MTOOLS_SKIP_CHECK=1 minfo -i "$work/part1.img" :: | grep -q "^heads: 255" || fail "minfo: $(MTOOLS_SKIP_CHECK=1 minfo -i "$work/part1.img" ::)"
echo Hallo >"$work/hello.txt"
MTOOLS_SKIP_CHECK=1 mcopy -i "$image@@$((first_start * 512))" "$work/hello.txt" ::HELLO.TXT

# Copy partition 1 onto partition 2: the third row of the target tree, clicked.
xdotool windowfocus --sync "$main"
sleep 0.3
choose_second_partition_as_target
import -window "$target" "$out/copy_target.png" || true
xdotool key Return
wait_for 300 eval "[[ -z \$(window_named 'Fortschritt') && -z \$(window_named 'Partition kopieren') ]]" || fail "the copy did not end"
grep -q "Kopieren?" "$work/messages.log" || fail "no copy question: $(cat "$work/messages.log")"
second_start=$(sed -E 's/.*start= *([0-9]+).*/\1/' <<<"${rows[1]}")
[[ "$(MTOOLS_SKIP_CHECK=1 mtype -i "$image@@$((second_start * 512))" ::HELLO.TXT | tr -d '\r')" == Hallo ]] || fail "the file is not on partition 2"

# Print: the dialog ("Drucken": Qt's own dialogs speak German) confirmed with Return; the report goes into the PDF.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key ctrl+p
# Qt's own dialogs speak German only when the program's start installs Qt's translation.
wait_for 100 eval '[[ -n $(window_named Drucken) || -n $(window_named Print) ]]' || true
[[ -z $(window_named Print) ]] ||
  fail "the print dialog is titled \"Print\": the program installed no German translation of Qt's texts"
printing=$(wait_window "Drucken")
xdotool windowfocus --sync "$printing"
sleep 0.3
xdotool key Return
wait_for 100 test -s "$work/report.pdf" || fail "no report printed"
pdftotext -layout "$work/report.pdf" - | tee "$work/report.txt"
grep -qE " 06 .* 208782 *$" "$work/report.txt" || fail "the report misses partition 1"

# Save again: partition 1 bootable, partition 2 now FAT 16.
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key ctrl+F4
saved() {
  mapfile -t rows < <(sfdisk -q --dump "$image" | grep '^/')
  grep -q "bootable" <<<"${rows[0]}" && grep -q "type=6" <<<"${rows[1]}"
}
wait_for 50 saved || true
sfdisk --dump "$image"
mapfile -t rows < <(sfdisk -q --dump "$image" | grep '^/')
grep -q "bootable" <<<"${rows[0]}" || fail "partition 1 is not bootable: ${rows[0]}"
grep -q "type=6" <<<"${rows[1]}" || fail "partition 2 kept its type: ${rows[1]}"
fsck_part "${rows[1]}" part2.img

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

# The second start: C: over partition 1. Its configuration starts empty, so that the placement the
# table window stores when it closes shows that it is gone.
first_size=$(sed -E 's/.*size= *([0-9]+).*/\1/' <<<"${rows[0]}")
ini="$work/cfg/Halvoreth/Dorvane.ini"
rm -f "$ini"
DVWIN_DISKS="$image" DVWIN_LETTERS="C=0@$first_start+$first_size" DVWIN_FLOPPIES= \
  DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_SHUTDOWN_LOG="$work/shutdown.log" DVWIN_SHELL_LOG="$work/shell.log" \
  XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
  "$binary" >"$work/dvwin.log" 2>&1 &
program=$!
pids+=("$program")
main=$(wait_window "Halvoreth Dorvane")
xdotool windowfocus --sync "$main"
sleep 0.5
# Closed (nothing changed, so no question), its pop-up menu is gone with it.
xdotool key ctrl+F4
wait_for 50 grep -qs 'Harddisk1.State=-1' "$ini" || fail "the table window did not close: $(cat "$ini" 2>/dev/null)"
xdotool key Home Menu
sleep 0.5
xdotool key x
sleep 0.5
[[ ! -s "$work/shell.log" ]] || fail "the window did not close: $(cat "$work/shell.log")"
xdotool key Escape
sleep 0.3
xdotool key F6
sleep 0.5
xdotool key Home
sleep 0.3
for item in x s; do
  xdotool key Menu
  sleep 0.5
  xdotool key "$item"
  sleep 0.5
done
wait_for 50 eval '[[ $(wc -l <"$work/shell.log") -ge 2 ]]' || fail "Explorer and ScanDisk did not reach the shell: $(cat "$work/shell.log" 2>/dev/null)"
cat "$work/shell.log"
program_dir=$(dirname "$(readlink -f "$binary")")
[[ "$(cat "$work/shell.log")" == "$(printf 'shell\tExplore\tC:\\\t0\nshell\tOpen\t%s\\ScanDskW.exe\tC:' "$program_dir")" ]] ||
  fail "unexpected shell requests"
xdotool key alt+d
sleep 0.3
xdotool key b
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the second run did not end"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "exit code $status of the second run"

# --- SIGTERM at the third sector write of the wizard's format, and at the fifth of a copy ---------
# run_ending_at <write> <image>: the program on the image under strace, which sends SIGTERM at
# the start of that pwrite64 (the sector writes); the write itself goes on.
# A write number of 0 sends no signal.
run_ending_at() {
  local inject=()
  (($1 > 0)) && inject=(-e inject=pwrite64:signal=SIGTERM:when="$1")
  DVWIN_DISKS="$2" DVWIN_LETTERS= DVWIN_FLOPPIES= \
    DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_MESSAGE_ANSWERS="Yes" \
    DVWIN_SHUTDOWN_LOG="$work/shutdown.log" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
    strace -f -qq -e trace=pwrite64 "${inject[@]}" -o "$work/trace.txt" \
    "$binary" >"$work/dvwin.log" 2>&1 &
  program=$!
  pids+=("$program")
  main=$(wait_window "Halvoreth Dorvane")
  xdotool windowfocus --sync "$main"
  sleep 0.5
  xdotool key F6
  sleep 0.5
}
# ended_with_143: the program ended by itself after the signal, with 128 + 15.
ended_with_143() {
  wait_for 300 eval '! kill -0 "$program" 2>/dev/null' || fail "the program did not end: $(cat "$work/trace.txt")"
  status=0
  wait "$program" || status=$?
  grep -q -- "--- SIGTERM" "$work/trace.txt" || fail "no signal sent: $(cat "$work/trace.txt")"
  [[ $status -eq 143 ]] || fail "exit code $status after SIGTERM: $(cat "$work/dvwin.log")"
}

signal_image="$work/signal.img"
truncate -s $((40 * cyl * 512)) "$signal_image"
printf 'start=63,size=%d,type=6\n' $((20 * cyl - 63)) | sfdisk -q "$signal_image"
mapfile -t rows < <(sfdisk -q --dump "$signal_image" | grep '^/')
image=$signal_image
run_ending_at 3 "$signal_image"
format_with_wizard
ended_with_143
[[ $(sfdisk -q --dump "$signal_image" | grep -c "type=6") -eq 1 ]] || fail "the partition is gone: $(sfdisk -d "$signal_image")"
fsck_part "${rows[0]}" signal_part.img

# The copy: partition 1 onto partition 2, which keeps its entry (the table stays unsaved).
# copy_signal_image <fat|ext2>: partition 1 holds a volume of that file system.
copy_signal_image() {
  local type=6
  [[ $1 == ext2 ]] && type=83
  truncate -s 0 "$signal_image"
  truncate -s $((40 * cyl * 512)) "$signal_image"
  printf 'start=63,size=%d,type=%s\nstart=%d,size=%d,type=6\n' $((cyl - 63)) $type $((2 * cyl)) $((4 * cyl)) |
    sfdisk -q "$signal_image"
  if [[ $1 == fat ]]; then
    mkfs.fat -n QUELLE --offset 63 "$signal_image" $(((cyl - 63) / 2)) >/dev/null
  else
    mkfs.ext2 -F -q -L QUELLE -E offset=$((63 * 512)) "$signal_image" $(((cyl - 63) / 2))k
  fi
}
# copy_ended_at <fat|ext2> <write> <whole|none>: the copy under a signal at that write leaves the
# table as it was and on the destination the whole copy (fsck.fat or e2fsck finds it clean) or no
# file system.
copy_ended_at() {
  local what="$1 source, signal at write $2" found
  copy_signal_image "$1"
  before=$(sfdisk -q --dump "$signal_image")
  run_ending_at "$2" "$signal_image"
  choose_second_partition_as_target
  xdotool key Return
  ended_with_143
  [[ "$(sfdisk -q --dump "$signal_image")" == "$before" ]] ||
    fail "$what: expected the table unchanged: $(sfdisk -d "$signal_image")"
  found=$(blkid -p -O $((2 * cyl * 512)) "$signal_image") || found=
  if [[ $3 == whole ]]; then
    grep -q "TYPE=\"${1/fat/vfat}\"" <<<"$found" || fail "$what: expected the whole copy on the destination, blkid found: $found"
    if [[ $1 == fat ]]; then
      fsck_part "start=$((2 * cyl)), size=$((4 * cyl))" signal_copy.img
    else
      part_file "start=$((2 * cyl)), size=$((4 * cyl))" signal_copy.img >/dev/null
      e2fsck -f -n "$work/signal_copy.img" >"$work/e2fsck.txt" 2>&1 || fail "$what: e2fsck: $(cat "$work/e2fsck.txt")"
    fi
  else
    [[ -z $found ]] || fail "$what: expected no file system on the destination, blkid found $found"
  fi
}
copy_ended_at fat 5 none
blocks=$(grep -c ", 51200, " "$work/trace.txt" || true)
(( blocks < (cyl - 63) / 100 - 10 )) || fail "the copy went on: $blocks blocks"

# The signal at the copy's write of the destination's boot record, counted in a run without a
# signal. A copy writes it at its end, after its last progress call (an ext2 copy its whole first
# block, the signatures last): the copy ends whole.
# boot_record_write <trace> <first sector>: the number of the last pwrite64 into that sector.
boot_record_write() {
  awk -v first=$(($2 * 512)) '/pwrite64\(/ {
    n++
    offset = $0
    sub(/\) += .*/, "", offset)
    sub(/.*, /, "", offset)
    if (offset == first) last = n
  } END { print last }' "$1"
}
for kind in fat ext2; do
  copy_signal_image $kind
  run_ending_at 0 "$signal_image"
  choose_second_partition_as_target
  xdotool key Return
  # The copy is on the destination first (the windows are gone before it has even begun), then
  # its window closes when it has ended.
  wait_for 300 eval "blkid -p -O $((2 * cyl * 512)) '$signal_image' | grep -q 'TYPE=\"${kind/fat/vfat}\"'" ||
    fail "the copy of the $kind source without a signal left no copy"
  wait_for 300 eval "[[ -z \$(window_named 'Fortschritt') && -z \$(window_named 'Partition kopieren') ]]" ||
    fail "the copy of the $kind source without a signal did not end"
  kill -TERM "$(pgrep -P "$program")"
  wait "$program" || true
  boot_record=$(boot_record_write "$work/trace.txt" $((2 * cyl)))
  ((${boot_record:-0} > 5)) ||
    fail "$kind source: no write of the destination's boot record after the copy's first writes: $(grep -c pwrite64 "$work/trace.txt") writes"
  copy_ended_at $kind "$boot_record" whole
done

# --- The copy under a window manager -------------------------------------------------------------
XDG_CONFIG_HOME="$work/cfg" openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")
wait_for 100 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start: $(cat "$work/openbox.log")"
# Disk 1: two FAT32 partitions of 15 GB on a sparse file, so that the copy runs for a while; what
# the copy writes shows as the file's allocated blocks. Disk 2: one partition.
large="$work/large.img"
truncate -s 32G "$large"
printf 'label: dos\nstart=2048, size=31457280, type=c\nstart=31459328, size=31457280, type=c\n' | sfdisk -q "$large"
mkfs.fat -F 32 --offset 2048 "$large" $((31457280 / 2)) >/dev/null 2>&1 || fail "mkfs.fat on the large disk"
small="$work/small.img"
truncate -s $((60 * cyl * 512)) "$small"
printf 'label: dos\nstart=63, size=%d, type=6\n' $((10 * cyl - 63)) | sfdisk -q "$small"
: >"$work/messages.log"
# The answers: "Kopieren?" Yes; at the end the save questions No. strace logs each sector write
# (pwrite64) as it begins.
DVWIN_DISKS="$large:$small" DVWIN_LETTERS= DVWIN_FLOPPIES= \
  DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_MESSAGE_ANSWERS="Yes,No,No" DVWIN_SHUTDOWN_LOG="$work/shutdown.log" \
  XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
  strace -f -qq -e trace=pwrite64 -o "$work/copy_writes.txt" "$binary" >"$work/dvwin.log" 2>&1 &
program=$!
pids+=("$program")
main=$(wait_window "Halvoreth Dorvane")
running() { kill -0 "$program" 2>/dev/null; }
allocated() { stat -c %b "$large"; }
writes() {
  local n
  n=$(grep -c "pwrite64(" "$work/copy_writes.txt" 2>/dev/null || true)
  echo "${n:-0}"
}
# grows_from <blocks>: the copy wrote more than 1 MB since that count.
grows_from() { (($(allocated) > $1 + 2048)); }
# Disk 2's table changed and left unsaved: Space activates its partition.
wait_for 50 eval '[[ $(xdotool getwindowfocus 2>/dev/null) == "$main" ]]' || xdotool windowactivate --sync "$main"
xdotool key F7
sleep 0.5
xdotool key space
sleep 0.3
xdotool key F6
sleep 0.5
xdotool key alt+d
sleep 0.3
xdotool key k
target=$(wait_window "Partition kopieren")
# The tree has the focus: "Computer", "1. Festplatte", its "2. Partition".
xdotool key Home Down Down
sleep 0.3
xdotool key Return
progress=$(wait_window "Fortschritt")
before=$(allocated)
wait_for 100 grows_from "$before" || fail "the copy does not write: $before blocks, then $(allocated)"
# A click on the greyed main window (its menu bar): "Fortschritt" keeps the focus and stays above it.
read -r x y w < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                             /Width/ {w=$NF} END {print x, y, w}')
xdotool mousemove $((x + w / 2)) $((y + 10)) click 1
sleep 0.5
focused=$(xdotool getwindowfocus)
[[ $focused == "$progress" ]] ||
  fail "a click on the main window took the focus from \"Fortschritt\" (focus: $focused '$(xdotool getwindowname "$focused" 2>&1)')"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' | while read -r id; do echo $((id)); done)
[[ $(grep -n -x "$progress" <<<"$stacking" | cut -d: -f1) -gt $(grep -n -x "$main" <<<"$stacking" | cut -d: -f1) ]] ||
  fail "\"Fortschritt\" is not above the main window: $(tr '\n' ' ' <<<"$stacking")"
# The close button of the main window's frame: right end of its title bar. The same click ends the
# program after the copy, which shows that it hits the button.
read -r right top < <(xprop -id "$main" _NET_FRAME_EXTENTS | awk -F '[=,]' '{print $3 + 0, $4 + 0}')
click_close_button() { xdotool mousemove $((x + w + right - 12)) $((y - top / 2)) click 1; }
click_close_button
before=$(allocated)
wait_for 50 eval '! running || grows_from "$before"' || true
running || fail "a close request to the main window ended the program mid-copy (boxes: $(cat "$work/messages.log"))"
[[ -n $(window_named Fortschritt) ]] || fail "the copy ended on a close request to the main window"
grows_from "$before" || fail "the copy stopped after a close request to the main window: $before blocks, then $(allocated)"
[[ $(grep -c . "$work/messages.log") -eq 1 ]] || fail "boxes during the copy: $(cat "$work/messages.log")"
# Esc after another click on the main window cancels the copy, long before its end.
xdotool mousemove $((x + w / 2)) $((y + 10)) click 1
sleep 0.3
xdotool key Escape
wait_for 50 eval '[[ -z $(window_named Fortschritt) ]]' ||
  fail "Esc after a click on the main window did not cancel the copy (focus: '$(xdotool getwindowname "$(xdotool getwindowfocus)" 2>&1)')"
running || fail "the program ended on Esc"
# The window closes after the copy's last write: no write may follow.
stopped=$(writes)
sleep 0.5
[[ $(writes) -eq $stopped ]] || fail "the copy goes on after Esc: expected no write after its window closed, $stopped writes, then $(writes)"
(($(allocated) < 31457280 / 2)) || fail "the copy ran to its end: $(allocated) blocks"
[[ $(grep -c . "$work/messages.log") -eq 1 ]] || fail "boxes after the cancel: $(cat "$work/messages.log")"
# Now the main window closes: disk 2's save question comes, answered No.
click_close_button
wait_for 100 eval '! running' || fail "the program did not end after the copy (boxes: $(cat "$work/messages.log"); visible: $(visible_windows))"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "exit code $status of the copy run"
grep -q "answer=No.*Speichern?" "$work/messages.log" || fail "no save question at the end: $(cat "$work/messages.log")"

# --- Closing the program while the logical-drive window is open ----------------------------------
# A disk at 255/63: a FAT partition and an extended partition with two logical drives. F4 opens the
# logical drives' window, Space activates the first drive (a change). A close request to the main
# window asks that window's question first: Abbrechen keeps the program running, Nein drops the
# change and the program ends (0, the disk unchanged); in another run Ja writes it.
logical_image="$work/logical.img"
truncate -s $((40 * cyl * 512)) "$logical_image"
printf 'label: dos\nstart=63, size=%d, type=6\nstart=%d, size=%d, type=5\n' \
  $((10 * cyl - 63)) $((10 * cyl)) $((20 * cyl)) | sfdisk -q "$logical_image"
mkfs.fat --offset 63 "$logical_image" $(((10 * cyl - 63) / 2)) >/dev/null 2>&1 || fail "mkfs.fat on the disk with logical drives"
# Two EBRs on cylinders 10 and 20, each with its drive one track further and the link to the next.
python3 - "$logical_image" "$cyl" <<'PY'
import struct, sys
path, cyl = sys.argv[1], int(sys.argv[2])
def chs(lba):
    c, h, s = lba // cyl, lba // 63 % 255, lba % 63 + 1
    return bytes([h, s | (c >> 2 & 0xC0), c & 0xFF])
def entry(kind, first, last, relative):
    return bytes([0]) + chs(first) + bytes([kind]) + chs(last) + struct.pack('<II', relative, last - first + 1)
extended = 10 * cyl
with open(path, 'r+b') as disk:
    for ebr, link in ((10 * cyl, 20 * cyl), (20 * cyl, None)):
        record = entry(6, ebr + 63, ebr + 10 * cyl - 1, 63)
        record += entry(5, link, link + 10 * cyl - 1, link - extended) if link else bytes(16)
        disk.seek(ebr * 512)
        disk.write(bytes(446) + record + bytes(32) + b'\x55\xaa')
PY
[[ $(sfdisk -q --dump "$logical_image" | grep -c '^/') -eq 4 ]] ||
  fail "the disk with logical drives was not built: $(sfdisk -d "$logical_image" 2>&1)"
cp "$logical_image" "$work/logical.orig"
# run_with_logical_window <answers>: the program on that disk, its logical drives' window open and
# changed; the boxes answered from the list.
run_with_logical_window() {
  : >"$work/messages.log"
  DVWIN_DISKS="$logical_image" DVWIN_LETTERS= DVWIN_FLOPPIES= \
    DVWIN_MESSAGE_LOG="$work/messages.log" DVWIN_MESSAGE_ANSWERS="$1" DVWIN_SHUTDOWN_LOG="$work/shutdown.log" \
    XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/cfg" QT_QPA_PLATFORM=xcb \
    "$binary" >"$work/dvwin.log" 2>&1 &
  program=$!
  pids+=("$program")
  main=$(wait_window "Halvoreth Dorvane")
  wait_for 50 eval '[[ $(xdotool getwindowfocus 2>/dev/null) == "$main" ]]' || xdotool windowactivate --sync "$main"
  sleep 0.5
  xdotool key F4
  sleep 0.5
  xdotool key Home space
  sleep 0.3
}
logical_question="Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?"
asked() { [[ $(grep -c "answer=$1.*$logical_question" "$work/messages.log") -eq $2 ]]; }
ended_with_0() {
  wait_for 100 eval '! running' ||
    fail "the program did not end after the logical drives' question (boxes: $(cat "$work/messages.log"); visible: $(visible_windows))"
  status=0
  wait "$program" || status=$?
  [[ $status -eq 0 ]] || fail "exit code $status, expected 0 (boxes: $(cat "$work/messages.log"))"
}

run_with_logical_window "Cancel,No"
wmctrl -i -c "$main"
wait_for 50 asked Cancel 1 ||
  fail "a close request to the main window did not ask \"$logical_question\" (boxes: $(cat "$work/messages.log"))"
sleep 1
running || fail "the program ended although the logical drives' question was cancelled"
[[ $(grep -c . "$work/messages.log") -eq 1 ]] || fail "expected the one question after Abbrechen, got: $(cat "$work/messages.log")"
# Datei, Beenden: the question again, Nein; nothing else is asked and the program ends.
xdotool key alt+d
sleep 0.3
xdotool key b
wait_for 50 asked No 1 || fail "Beenden did not ask \"$logical_question\" again (boxes: $(cat "$work/messages.log"))"
ended_with_0
[[ $(grep -c . "$work/messages.log") -eq 2 ]] || fail "expected no box after Nein, got: $(cat "$work/messages.log")"
cmp -s "$logical_image" "$work/logical.orig" || fail "Nein changed the disk: $(sfdisk -d "$logical_image")"

# Ja writes the logical drive's boot flag; the restart prompt comes as before and is closed.
run_with_logical_window "Yes"
wmctrl -i -c "$main"
wait_for 50 asked Yes 1 || fail "the close did not ask \"$logical_question\" (boxes: $(cat "$work/messages.log"))"
prompt=$(wait_window "Bestätigung")
xdotool windowactivate --sync "$prompt"
sleep 0.3
xdotool key Escape
ended_with_0
sfdisk -q --dump "$logical_image" | grep -E "^${logical_image}5 .*bootable" >/dev/null ||
  fail "Ja did not write the first logical drive active: $(sfdisk -d "$logical_image")"
echo "PASS"
