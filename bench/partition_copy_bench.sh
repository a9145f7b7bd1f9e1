#!/usr/bin/env bash
# The partition copy against dd with the same block size (100 sectors = 51,200 bytes): a 1 GiB
# partition of random data from a disk with 255 heads to one with 16, both timed as whole processes (best of five)
# into a fresh sparse image with the source in the page cache. Both end with the copy on the disk (the
# copy flushes its parts in order, dd once at its end). Goal: ratio (dd time / ours) >= 0.9.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench/fs/partition_copy_bench ] || { cmake -S . -B build -G Ninja > /dev/null; cmake --build build --target partition_copy_bench; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
src=$dir/source.img dst=$dir/dest.img
count=$(( (1 << 30) / 512 ))            # 1 GiB partition
src_start=63 dst_start=$(( 16 * 63 ))
src_cyls=$(( (src_start + count) / (255 * 63) + 1 ))
dst_cyls=$(( (dst_start + count) / (16 * 63) + 1 ))

truncate -s $(( src_cyls * 255 * 63 * 512 )) "$src"
dd if=/dev/urandom of="$src" bs=1M count=1024 seek=$(( src_start * 512 )) oflag=seek_bytes conv=notrunc status=none
cat "$src" > /dev/null   # both copies read from the page cache
fresh() { rm -f "$dst"; truncate -s $(( dst_cyls * 16 * 63 * 512 )) "$dst"; }
timed() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }

best_ours= best_dd=
for run in 1 2 3 4 5; do
  fresh
  t=$(DVWIN_DISKS="$src@255/63:$dst@16/63" DVWIN_SHUTDOWN_LOG=/dev/null timed build/bench/fs/partition_copy_bench "$src_start" "$dst_start" "$count")
  best_ours=$(awk -v a="${best_ours:-1e9}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  if [ "$run" = 1 ]; then
    cmp -n $(( count * 512 )) -i $(( src_start * 512 )):$(( dst_start * 512 )) "$src" "$dst" > /dev/null \
      || { echo "the copy differs from its source" >&2; exit 1; }
  fi
  fresh
  t=$(timed dd if="$src" of="$dst" bs=51200 iflag=skip_bytes,count_bytes oflag=seek_bytes skip=$(( src_start * 512 )) \
      seek=$(( dst_start * 512 )) count=$(( count * 512 )) conv=notrunc,fdatasync)
  best_dd=$(awk -v a="${best_dd:-1e9}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
done

printf '%-10s %10s %10s %10s %8s\n' operation "size MiB" "DVWin s" "dd s" ratio
printf '%-10s %10d %10.3f %10.3f %8.2f\n' copy $(( count / 2048 )) "$best_ours" "$best_dd" \
  "$(awk -v o="$best_ours" -v d="$best_dd" 'BEGIN { printf "%.2f", d / o }')"
