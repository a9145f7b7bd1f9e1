#!/usr/bin/env bash
# Start-up of the disk model against `sfdisk --dump`: eight sparse images, each with a FAT16
# primary partition and an extended partition of 15 labelled FAT16 logical drives (cylinder-
# aligned, formatted with mkfs.fat --offset), the boot manager on two of them, some drives with
# letters. Ours (TBootstrap and one logical-drive table per extended partition, as a whole
# process) against sfdisk --dump of all eight images, best of five each.
# Goal: ratio (ours / sfdisk) <= 1.0; above 2.0 is a fault to find.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/bench/tables/table_model_bench ] || [ ! -x build/bench/tables/table_bench_images ]; then
  cmake -S . -B build -G Ninja > /dev/null
  cmake --build build --target table_model_bench table_bench_images
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cylinders=270
disks= letters=
names=(C D E F G H)
used=0
for n in 0 1 2 3 4 5 6 7; do
  img=$dir/disk$n.img
  truncate -s $(( cylinders * 16 * 63 * 512 )) "$img"
  bm=0; [ "$n" -lt 2 ] && bm=1
  k=0
  while read -r start count; do
    mkfs.fat -F 16 -s 2 -n "D${n}L$(printf %02d "$k")" -g 16/63 -h 63 --offset "$start" "$img" $(( count / 2 )) > /dev/null 2>&1
    # Letters on the primary partitions of disks 0 to 3 and on the third logical drive of disk 0.
    if { [ "$k" = 0 ] && [ "$n" -lt 4 ]; } || { [ "$n" = 0 ] && [ "$k" = 3 ]; }; then
      letters="${letters:+$letters:}${names[$used]}=$n@$start+$count"
      used=$(( used + 1 ))
    fi
    k=$(( k + 1 ))
  done < <(build/bench/tables/table_bench_images "$img" "$cylinders" "$bm")
  disks="${disks:+$disks:}$img@16/63"
done
export DVWIN_DISKS="$disks" DVWIN_LETTERS="$letters" DVWIN_SHUTDOWN_LOG=/dev/null

summary=$(build/bench/tables/table_model_bench)
[ "$summary" = "disks 8 drives 120 labels 120" ] || { echo "unexpected model: $summary" >&2; exit 1; }
[ "$(for i in "$dir"/disk*.img; do sfdisk -q --dump "$i"; done | grep -c 'type=6')" = 128 ] \
  || { echo "sfdisk does not see the 128 FAT16 partitions" >&2; exit 1; }

timed() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
sfdisk_all() { for i in "$dir"/disk*.img; do sfdisk --dump "$i"; done; }
best_ours= best_sfdisk=
for run in 1 2 3 4 5; do
  t=$(timed build/bench/tables/table_model_bench)
  best_ours=$(awk -v a="${best_ours:-1e9}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  t=$(timed sfdisk_all)
  best_sfdisk=$(awk -v a="${best_sfdisk:-1e9}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
done

printf '%-12s %10s %10s\n' operation "DVWin s" "sfdisk s"
printf '%-12s %10.4f %10.4f\n' startup "$best_ours" "$best_sfdisk"
echo "ratio $(awk -v o="$best_ours" -v s="$best_sfdisk" 'BEGIN { printf "%.2f", o / s }')"
