#!/usr/bin/env bash
# Creates two sparse demo disk images in the folder given (default: demo/):
#   a.img  16 heads x 63 sectors, 1000 cylinders: a FAT16 and a FAT32 primary partition
#   b.img  255 heads x 63 sectors, 300 cylinders: a FAT16 primary partition and an extended
#          partition holding a FAT16 and a FAT32 logical drive
# Every partition lies on cylinder boundaries (EBRs at head 0, data from head 1) and is formatted.
set -euo pipefail
dir=${1:-demo}
mkdir -p "$dir"
cd "$dir"

fat() {  # fat IMAGE START SIZE FATBITS LABEL HEADS SECTORS
  local img=$1 start=$2 size=$3 bits=$4 label=$5 heads=$6 spt=$7 spc=$8
  mkfs.fat -F "$bits" -s "$spc" -n "$label" -i 12345678 -h "$start" -g "$heads/$spt" --offset "$start" \
    "$img" $((size / 2)) > /dev/null 2>&1
}

C=1008  # sectors per cylinder of a.img
rm -f a.img
truncate -s $((1000 * C * 512)) a.img
printf 'o\nn\np\n1\n63\n%d\nt\n6\na\nn\np\n2\n%d\n%d\nt\n2\nb\nw\n' \
  $((200 * C - 1)) $((200 * C)) $((600 * C - 1)) | fdisk -c=dos -H 16 -S 63 a.img > /dev/null 2>&1
fat a.img 63 $((200 * C - 63)) 16 DEMO_A1 16 63 4
fat a.img $((200 * C)) $((400 * C)) 32 DEMO_A2 16 63 1

C=16065  # sectors per cylinder of b.img
rm -f b.img
truncate -s $((300 * C * 512)) b.img
printf 'o\nn\np\n1\n63\n%d\nt\n6\na\nn\ne\n2\n%d\n%d\nn\n%d\n%d\nt\n5\n6\nn\n%d\n%d\nt\n6\nb\nw\n' \
  $((50 * C - 1)) $((50 * C)) $((300 * C - 1)) $((50 * C + 63)) $((150 * C - 1)) \
  $((150 * C + 63)) $((300 * C - 1)) | fdisk -c=dos -H 255 -S 63 b.img > /dev/null 2>&1
fat b.img 63 $((50 * C - 63)) 16 DEMO_B1 255 63 16
fat b.img $((50 * C + 63)) $((100 * C - 63)) 16 DEMO_B5 255 63 32
fat b.img $((150 * C + 63)) $((150 * C - 63)) 32 DEMO_B6 255 63 8
echo "$PWD/a.img@16/63:$PWD/b.img"
