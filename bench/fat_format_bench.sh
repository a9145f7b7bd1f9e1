#!/usr/bin/env bash
# The FAT formatter against mkfs.fat with the cluster size the formatter chose: FAT32 on an 8 GiB
# sparse image, FAT16 on 2 GiB. Both end with the volume on the disk (the formatter flushes its parts
# in order, mkfs.fat is followed by an fsync of its file). Goal: at least as fast as mkfs.fat (ratio =
# mkfs.fat time / ours >= 1).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench/fs/fat_format_bench ] || { cmake -S . -B build -G Ninja > /dev/null; cmake --build build --target fat_format_bench; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cyl=$((255 * 63))
start=2048

timed() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }

printf '%-6s %10s %4s %12s %12s %8s\n' type "size MiB" spc "DVWin s" "mkfs.fat s" ratio
for run in "32 8" "16 2"; do
  set -- $run
  bits=$1 gib=$2
  cyls=$(( (gib << 30) / 512 / cyl ))
  size=$(( cyls * cyl - start )); size=$(( size - size % 2 ))
  img=$dir/disk.img part=$dir/part.img
  rm -f "$img"; truncate -s $(( cyls * cyl * 512 )) "$img"
  read -r _ spc < <(DVWIN_DISKS="$img@255/63" DVWIN_SHUTDOWN_LOG=/dev/null build/bench/fs/fat_format_bench "$bits" "$start" "$size")
  # Both timed as whole processes on a fresh sparse file, best of five (a format takes only a few
  # milliseconds, so single runs mostly measure process start-up noise).
  ours=1e9 theirs=1e9
  for try in 1 2 3 4 5; do
    rm -f "$img"; truncate -s $(( cyls * cyl * 512 )) "$img"
    t=$(DVWIN_DISKS="$img@255/63" DVWIN_SHUTDOWN_LOG=/dev/null timed build/bench/fs/fat_format_bench "$bits" "$start" "$size")
    ours=$(awk -v a="$ours" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
    rm -f "$part"; truncate -s $(( size * 512 )) "$part"
    t=$(timed sh -c 'mkfs.fat "$@" && sync "$1"' - "$part" -F "$bits" -s "$spc" -g 255/63 -h "$start")
    theirs=$(awk -v a="$theirs" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  printf '%-6s %10d %4d %12.4f %12.4f %8.2f\n' "FAT$bits" $(( size / 2048 )) "$spc" "$ours" "$theirs" \
    "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", t / o }')"
done
