#!/usr/bin/env bash
# The command line's main job as a whole process: "dvwin /HIDDEN /PARTITION:DATA-8000" (add an
# 8,000 MB partition and format it, FAT32) on a blank sparse image, against sfdisk adding the same
# partition plus mkfs.fat -F 32 --offset formatting it. Best of five each. Goal: ratio at most 1.0
# (ratio = DVWin time / time of the two tools together).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/ui/dvwin ] || { cmake -S . -B build -G Ninja > /dev/null; cmake --build build --target dvwin; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
cyl=$((255 * 63))
cyls=1300  # about 10 GiB
img=$dir/disk.img

timed() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
# dvwin's exit code is the new partition's number: only its own run time counts.
timed_dvwin() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || [ $? -eq 1 ] || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
blank() { rm -f "$img"; truncate -s $((cyls * cyl * 512)) "$img"; }

# The partition dvwin makes, for the tools to make the same.
blank
env DVWIN_DISKS="$img" DVWIN_SHUTDOWN_LOG=/dev/null XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=offscreen \
  build/ui/dvwin /HIDDEN /PARTITION:DATA-8000 || true
read -r start size type < <(sfdisk -q --dump "$img" | awk -F'[=,]' '/start=/ { gsub(/ /, ""); print $2, $4, $6 }')
[ -n "${start:-}" ] || { echo "dvwin added no partition" >&2; exit 1; }
minfo -i "$img@@$((start * 512))" | grep -q FAT32 || echo "note: no FAT32 volume at the partition's start" >&2

tools() {
  printf 'label: dos\n%s,%s,%s,*\n' "$start" "$size" "$type" | sfdisk -q "$img"
  mkfs.fat -F 32 -n DATA -h "$start" -g 255/63 --offset "$start" "$img" $((size / 2))
}

ours=1e9 theirs=1e9
for try in 1 2 3 4 5; do
  blank
  t=$(timed_dvwin env DVWIN_DISKS="$img" DVWIN_SHUTDOWN_LOG=/dev/null XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=offscreen \
    build/ui/dvwin /HIDDEN /PARTITION:DATA-8000)
  ours=$(awk -v a="$ours" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  blank
  t=$(timed tools)
  theirs=$(awk -v a="$theirs" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
done
printf 'partition start %s, %s sectors, type %s\n' "$start" "$size" "$type"
printf 'dvwin %.4f s, sfdisk + mkfs.fat %.4f s\n' "$ours" "$theirs"
echo "ratio $(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
