#!/usr/bin/env bash
# Writes every fuzz target's seeds into BUILD/seeds/<target>/ (BUILD: build-fuzz unless given).
# Nothing here is committed: the seeds come from the project's own fixtures and the tools the
# tests check against (mkfs.fat, mtools, sfdisk), made afresh each time.
#   bash fuzz/make_seeds.sh [BUILD]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build-fuzz}")
seeds=$build/seeds
records="python3 $src/fuzz/image_records.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$seeds"
mkdir -p "$seeds"/{disk_records,fat_volume,boot_track,ini_text,losmark_settings}

# MBRs, EBR chains (loops and bad links included) and first tracks from the test fixtures' builders;
# the table files the tables save on table_file's fixed disks.
"$build/fuzz/fuzz_seed_writer" "$seeds"

# The demo disks: their MBRs and chains for disk_records, their volumes for fat_volume.
bash "$src/scripts/make-demo-disks.sh" "$work/demo" > /dev/null
$records "$work/demo/b.img" "$seeds/disk_records/demo-b" --prefix 00
$records "$work/demo/a.img" "$seeds/disk_records/demo-a" --prefix 01

# FAT volumes behind an MBR on the harness's disk (16 heads, 63 sectors): FAT12/16/32 with
# geometries of their own, files and labels.
export MTOOLS_SKIP_CHECK=1
volume() {  # volume NAME BITS SECTORS MKFS-OPTIONS...
  local name=$1 bits=$2 size=$3
  shift 3
  local img=$work/$name.img
  rm -f "$img"
  truncate -s $(((63 + size + 2048) * 512)) "$img"
  printf 'label: dos\nstart=63, size=%d, type=%s\n' "$size" \
    "$([ "$bits" = 32 ] && echo c || { [ "$bits" = 12 ] && echo 1 || echo 6; })" | sfdisk -q "$img"
  mkfs.fat -F "$bits" --offset 63 -h 63 "$@" "$img" $((size / 2)) > /dev/null 2>&1
  printf 'Hallo, Welt\r\n' > "$work/hallo.txt"
  head -c 3000 /dev/urandom > "$work/data.bin"
  mcopy -i "$img@@$((63 * 512))" "$work/hallo.txt" "$work/data.bin" ::/
  mmd -i "$img@@$((63 * 512))" ::/ORDNER
  mcopy -i "$img@@$((63 * 512))" "$work/hallo.txt" ::/ORDNER/
  $records "$img" "$seeds/fat_volume/$name"
}
volume fat12 12 8000 -g 16/63 -n KLEIN
volume fat12-floppy-geometry 12 2880 -g 2/18 -s 1
volume fat16 16 70000 -g 16/63 -n MITTEL
volume fat16-small-clusters 16 7000 -g 16/63 -s 1
volume fat16-255-heads 16 40000 -g 255/63 -s 4
volume fat32 32 140000 -g 16/63 -s 1 -n GROSS
volume fat32-backup-6 32 70000 -g 255/63 -s 1 -R 8 -b 6
volume fat32-two-fats-large-clusters 32 600000 -g 16/63 -s 8
mlabel -i "$work/fat16.img@@$((63 * 512))" ::NEUES > /dev/null
$records "$work/fat16.img" "$seeds/fat_volume/fat16-relabelled"

# A disk with several volumes and an extended partition.
img=$work/mixed.img
truncate -s $((200000 * 512)) "$img"
printf 'label: dos\nstart=63, size=8001, type=1\nstart=8064, size=40320, type=6\nstart=48384, size=70560, type=c\nstart=118944, size=50400, type=f\n' | sfdisk -q "$img"
mkfs.fat -F 12 --offset 63 -h 63 -g 16/63 -n EINS "$img" 4000 > /dev/null 2>&1
mkfs.fat -F 16 --offset 8064 -h 8064 -g 16/63 -n ZWEI "$img" 20160 > /dev/null 2>&1
mkfs.fat -F 32 -s 1 --offset 48384 -h 48384 -g 16/63 -n DREI "$img" 35280 > /dev/null 2>&1
$records "$img" "$seeds/fat_volume/mixed"

# INI text: profile files as the boot-profile table writes them, Windows-style files, and writes
# (after a 00h byte: section, key and value separated by 01h bytes).
printf '[Global]\r\nDefault=Image 2\r\nDefaultNight=Image 1\r\n\r\n[Image 1]\r\nName=DOS\r\nPartition 1=1\r\nBoot=1. Harddisk\r\nActive=Partition 1\r\n\r\n[Image 2]\r\nName=Windows 98\r\nPassword=geheim\r\nPartition 1 (1. Harddisk)=2\r\nPartition 2 (2. Harddisk)=1\r\nBoot=Floppy A\r\nKeyBuffer=F1 a <#1C0D>\r\nFloppyBoot=0\r\nVisible=0\r\n' > "$seeds/ini_text/profiles"
printf '; Kommentar\n[Abschnitt]\nSchluessel = "Wert mit Blanks"\nzahl=+42\nZAHL=7\n  [ Zweiter ]  \nleer=\nkein Gleichheitszeichen\n=ohne Schluessel\n[Abschnitt]\ndoppelt=1\n' > "$seeds/ini_text/windows-style"
printf '[A]\r\nk=v\r\n\r\n\r\n[B]\r\n\000A\001k\001neu\001B\001x\001 gequotet \001C\001y\001"q"\001A\001K\001z\001A\001[k\001v\001A\001k\001a\rb' > "$seeds/ini_text/writes"
printf '\073\000\036\141\015\034\000\000[Global]\r\n\000Global\001KeyBuffer\001F1' > "$seeds/ini_text/key-words"

# Losmark's settings file: the example of a first save, and entries with directives.
scramble() { python3 -c 'import sys; d=sys.stdin.buffer.read(); sys.stdout.buffer.write(bytes(b ^ 0xA5 for b in d))'; }
printf '[Optionen]\r\nSpeichern=1\r\nName-Eintrag=1\r\n\r\n[Benutzername]\r\nmaria=\r\n\r\n' | scramble > "$seeds/losmark_settings/first-save"
printf '[Optionen]\r\nSpeichern=1\r\nInfo-Eintrag=1\r\nZusammenhang=1\r\nMin-Laenge=4\r\nMax-Laenge=12\r\n\r\n[Benutzername]\r\nmaria=\r\nHans M\xfcller=\r\n\r\n[Zusatzinfos]\r\nbank<Z>[6]{PIN}=maria\r\nmail<B>[20]=Hans M\xfcller\r\nforum[12a]=\r\nnotiz{[99999999999]}=\r\n;kommentar=\r\n\r\n[Name/Kennwort]\r\nAb#9=\r\n\r\n' | scramble > "$seeds/losmark_settings/entries"
printf '[optionen]\rspeichern=1\n[ Optionen]\r\n\r\na=b=c\r\n\000rest' | scramble > "$seeds/losmark_settings/odd-lines"

# Table files as the table-file tests write them by hand (the boot-manager disk of table_file
# has their geometry: 100 x 16 x 63).
t=$seeds/table_file
printf '[Global]\r\nComment=kept\r\n[Partition 2]\r\nID=07\r\n[Partition 4]\r\nID=0B\r\n[Partition 9]\r\nID=01\r\n' > "$t/comment-and-stray-sections"
printf '[Global]\nCylinder=100\nHeads=16\nSectors=63\n[Partition 1]\nStartCylinder=1\nStartHead=0\nStartSector=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\n[Partition 2]\nStartCylinder=2\nStartHead=0\nStartSector=1\nEndCylinder=5\nEndHead=15\nEndSector=63\nID=07\n' > "$t/overlapping-entries"
printf '[Global]\nHeads=255\nCylinder=5\n[Partition 1]\nStartCylinder=5\nStartHead=0\nStartSector=1\nEndCylinder=2\nEndHead=0\nEndSector=1\nID=06\n' > "$t/other-geometry-reversed"
printf '[Partition 1]\nStartCylinder=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=6\n[Partition 2]\nStartCylinder=3\nEndCylinder=4\nEndHead=15\nEndSector=63\nID=1FF\nBoot=1\nName=Zwei\n[Partition 3]\nStartCylinder=5\nEndCylinder=6\nID=00\n[Partition 4]\nStartCylinder=5\nEndCylinder=6\n' > "$t/ids-and-defaults"
printf '[Global]\nDummies=0\n[Partition 1]\nStartCylinder=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\nName=Neu\nMBRPosition=1\n' > "$t/dummies-off"
printf '[Partition 1]\nStartCylinder=60\nStartHead=1\nEndCylinder=70\nEndHead=15\nEndSector=63\nID=06\n[Partition 2]\nStartCylinder=eins\nStartHead=16\nEndCylinder=100\nEndHead=0\nEndSector=1\nID=0B\n' > "$t/logical-outside-and-not-a-number"

# Command lines and scripts from the command-line tests: the parameters separated by NUL, after a
# double NUL the script. The boot manager of the fixed disks has a password ("geheim" gives access).
c=$seeds/command_line
mkdir -p "$c"
n=0
for line in '/P' '/c' '/R' '/?\000/h' '/log' '/y:3\000/y:1' '/PAS:falsch\000/R' '/PASSWORD:GEHEIM-neu' \
  '/PAS:geheim\000/P' '/PAS:geheim\000/PARTITION,2' '/PAS:geheim\000/P:1' '/PAS:geheim\000/P:0' \
  '/PAS:geheim\000/P:5' '/PAS:geheim\000/P:1=E4' '/PAS:geheim\000/P:2=e4' '/PAS:geheim\000/P:1=006' \
  '/PAS:geheim\000/P:X-10' '/PAS:geheim\000/P:GROSS-' '/PAS:geheim\000/P:DATEN-20,HDD2' '/PAS:geheim\000/P:X-99999999999' \
  '/PAS:geheim\000/P:3:1' '/PAS:geheim\000/P:1:1,2' '/PAS:geheim\000/P:2:x' '/PAS:geheim\000/P:1,HDD3' \
  '/PAS:geheim\000/CL' '/PAS:geheim\000/CLEARMBR,2' '/PAS:geheim\000/MBR' '/PAS:geheim\000/m:track' \
  '/PAS:geheim\000/MBR:c:/Pfad/Datei:x' '/PAS:geheim\000-REBOOT:off' '/PAS:geheim\000/R:on' '/PAS:geheim\000/bad' \
  '/F:fehlt.scr' '/PAS:geheim\000/F\000\000/p:1  ; erste\n/p:2;zweite\n' '/PAS:geheim\000/FILE\000\000/p:1\r\n/p:2\r\n' \
  '/F\000\000/y:5\n/log\n/password:x\n/h\n/bad\n' '/PAS:geheim\000/f\000\000/p\n/r\n' \
  '/PAS:geheim\000/F\000\000; nur ein Kommentar\n/p:1\n' '/PAS:geheim\000/F\000\000/p,2\n/f\n' \
  '/PAS:geheim\000/F\000\000/P:X-10\n/P:1=0B\n/P:3:1\n/P,2\n/P:DATEN-5,HDD2\n/R:off\n'; do
  n=$((n + 1))
  printf '%b' "$line" > "$c/$(printf '%02d' $n)"
done

echo "seeds in $seeds: $(find "$seeds" -type f | wc -l) files"
