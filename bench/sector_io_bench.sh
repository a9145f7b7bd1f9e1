#!/usr/bin/env bash
# Sector I/O of the disk layer against dd with the same block size (100 sectors = 51,200 bytes)
# over a sparse image of whole cylinders (about 1 GiB). Goal: at least 0.8 of dd for reads and writes.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench/sector_io_bench ] || { cmake -S . -B build -G Ninja > /dev/null; cmake --build build --target sector_io_bench; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
img=$dir/bench.img
cyl=$((255 * 63 * 512))
cyls=$(( (1 << 30) / cyl ))
truncate -s $((cyls * cyl)) "$img"
blocks=$(( cyls * 255 * 63 / 100 ))

rate() {  # rate SECONDS -> MB/s for the whole image
  awk -v b="$blocks" -v s="$1" 'BEGIN { printf "%.1f", b * 51200 / 1e6 / s }'
}
timed() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }

fresh() { rm -f "$img"; truncate -s $((cyls * cyl)) "$img"; }
ours() { DVWIN_DISKS="$img" DVWIN_SHUTDOWN_LOG=/dev/null build/bench/sector_io_bench "$1"; }

fresh; dd_write=$(rate "$(timed dd if=/dev/zero of="$img" bs=51200 count="$blocks" conv=notrunc)")
fresh; ours_write=$(rate "$(ours write)")
dd_read=$(rate "$(timed dd if="$img" of=/dev/null bs=51200 count="$blocks")")
ours_read=$(rate "$(ours read)")
fresh; ours_fill=$(rate "$(ours fill)")

printf '%-10s %12s %10s %8s\n' operation "DVWin MB/s" "dd MB/s" ratio
for op in read write fill; do
  case $op in read) o=$ours_read d=$dd_read ;; write) o=$ours_write d=$dd_write ;; fill) o=$ours_fill d=$dd_write ;; esac
  printf '%-10s %12s %10s %8s\n' "$op" "$o" "$d" "$(awk -v o="$o" -v d="$d" 'BEGIN { printf "%.2f", o / d }')"
done
