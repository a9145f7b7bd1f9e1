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
mkdir -p "$seeds"/{zip_archive,explode,bios_machine,print_list,update_reply}

# DCL streams: a KERNEL.SYS imploded by node-pkware (an implode tool nobody here wrote, installed by
# scripts/install-deps.sh) in both literal modes and all three dictionary sizes, the published
# stream, and the broken streams of the decoder's tests.
python3 - "$work/kernel.sys" <<'PY'
import random, sys
r = random.Random(7)
words = b"KERNEL.SYS COMMAND.COM AUTOEXEC.BAT DEVICE=HIMEM.SYS DOS=HIGH "
out = bytearray()
for i in range(120):
    out += words[r.randrange(len(words)):]
    if i % 40 == 0:
        out += bytes(r.randrange(256) for _ in range(200))
out += b"A" * 700
open(sys.argv[1], "wb").write(out)
PY
# node-pkware's place is the build's cache variable DV_NODE_PKWARE_DIR (the tests get it as
# DV_IMPLODE_TOOL); without it under CI the seeds are incomplete, which is a failure.
implode=${DV_IMPLODE_TOOL:-$(sed -n 's/^DV_NODE_PKWARE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)/node_modules/.bin/implode}
streams=()
if [ -x "$implode" ]; then
  for mode in binary ascii; do
    for size in small medium large; do
      "$implode" "$work/kernel.sys" --$mode --$size --output "$seeds/explode/pkware-$mode-$size" > /dev/null
      streams+=("$seeds/explode/pkware-$mode-$size")
    done
  done
elif [ "${CI:-}" = true ]; then
  echo "missing tool node-pkware ($implode; scripts/install-deps.sh installs it)" >&2
  exit 1
else
  echo "node-pkware is not installed (scripts/install-deps.sh): no imploded seeds of it" >&2
fi
printf '\000\004\202\044\045\217\200\177' > "$seeds/explode/published"
printf '\002\004\202\044\045\217\200\177' > "$seeds/explode/literal-mode-2"
printf '\000\007\202\044\045\217\200\177' > "$seeds/explode/dictionary-7"
printf '\000\004\202\044\045' > "$seeds/explode/ends-before-end-code"
printf '\000\004\001\000\000\000' > "$seeds/explode/distance-before-start"

# MBRs, EBR chains (loops and bad links included) and first tracks from the test fixtures' builders,
# the table files the tables save on table_file's fixed disks, and the archive reader's test
# layouts, with KERNEL.SYS also imploded as above.
"$build/fuzz/fuzz_seed_writer" "$seeds" "$work/kernel.sys" "${streams[@]}"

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

# disk_jobs: the disks of disk_records, the layouts the seed writer built, and the volumes of
# fat_volume (on the 16/63 disk), each under every job: the job, two entry numbers (or an entry
# and a file system), a size in MB for the add.
python3 - "$seeds" <<'PY'
import os, sys
seeds = sys.argv[1]
out = f"{seeds}/disk_jobs"
jobs = {"format-1-fat16": "00000000", "format-2-fat32": "00010100", "format-1-fat12": "00000200",
        "wipe-3": "00020300", "clear-1": "01000000", "clear-4": "01030000", "copy-1-to-2": "02000100",
        "copy-3-to-1": "02020000", "copy-1-to-3": "02000200", "add-10mb": "0300000a", "add-all": "03000000",
        "logical-format-1": "04000000", "logical-format-2-fat32": "04010100", "logical-clear-1": "05000000"}
def read(path):
    with open(path, "rb") as f:
        return f.read()
disks = []
for name in sorted(os.listdir(out)):
    data = read(f"{out}/{name}")
    os.remove(f"{out}/{name}")
    disks.append((name, data[:1], data[5:]))
disks += [(name, (d := read(f"{seeds}/disk_records/{name}"))[:1], d[1:]) for name in sorted(os.listdir(f"{seeds}/disk_records"))]
disks += [("fat-" + name, b"\x01", read(f"{seeds}/fat_volume/{name}")) for name in sorted(os.listdir(f"{seeds}/fat_volume"))]
for name, disk, records in disks:
    for job, code in jobs.items():
        with open(f"{out}/{name}-{job}", "wb") as f:
            f.write(disk + bytes.fromhex(code) + records)
PY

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

# ZIP archives of Info-ZIP's zip, stored (-0), after a byte that splits them into volumes (one,
# two, four with moved cuts): KERNEL.SYS among other files, first, last or missing, and one
# streamed through a pipe, which gives data descriptors.
mkdir -p "$work/zip"
cp "$work/kernel.sys" "$work/zip/KERNEL.SYS"
printf '@ECHO OFF\r\nPROMPT $P$G\r\n' > "$work/zip/AUTOEXEC.BAT"
printf 'FILES=30\r\nBUFFERS=20\r\n' > "$work/zip/CONFIG.SYS"
chmod a-w "$work/zip/CONFIG.SYS"
infozip() {  # infozip NAME FILE...
  local name=$1
  shift
  (cd "$work/zip" && zip -q -0 -X "$work/$name.zip" "$@")
  for split in 00 01 0b; do
    { printf "\\x$split"; cat "$work/$name.zip"; } > "$seeds/zip_archive/infozip-$name-$split"
  done
}
infozip kernel-last AUTOEXEC.BAT CONFIG.SYS KERNEL.SYS
infozip kernel-first KERNEL.SYS CONFIG.SYS
infozip kernel-missing AUTOEXEC.BAT
(cd "$work/zip" && zip -q -0 - AUTOEXEC.BAT KERNEL.SYS | cat > "$work/streamed.zip")
{ printf '\001'; cat "$work/streamed.zip"; } > "$seeds/zip_archive/infozip-streamed-01"

# The machine behind the 16-bit disk library, in the records of the bios_machine harness: the
# cases of the library's tests (table method, function 48h steps, function 08h, presence, table
# places, floppies, boot CD-ROMs, transfers with failing attempts).
python3 - "$seeds/bios_machine" <<'PY'
import struct, sys
folder = sys.argv[1]
def disk(c=0, h=0, s=0, removable=0): return struct.pack("<BHBBB", 0, c, h, s, removable)
def floppy(unit): return struct.pack("<BB", 1, unit)
def count(n): return struct.pack("<BBH", 2, 0, n)
def equipment(w): return struct.pack("<BBH", 2, 1, w)
def table(k, c, h, s, pc, ph, ps, fix=True):
    t = bytearray(16)
    t[0:2] = struct.pack("<H", c); t[2] = h; t[3] = 0xA0; t[4] = ps
    t[9:11] = struct.pack("<H", pc); t[11] = ph; t[14] = s
    return bytes([3, k | (0x80 if fix else 0)]) + bytes(t)
def place(bits, gap=16): return struct.pack("<BBH", 4, bits, gap)
def ext(k, e): return struct.pack("<BBB", 5, k, e)
def fn48(k, flags, c, h, s, total, bps=512): return struct.pack("<BBHIIIQH", 6, k, flags, c, h, s, total, bps)
def fn08(k, c, h, s): return struct.pack("<BBHBB", 7, k, c, h, s)
def failing(k, fn): return struct.pack("<BBB", 8, k, [0, 2, 3, 8, 0x10, 0x15, 0x41, 0x42, 0x43, 0x48].index(fn))
def disktype(k, t): return struct.pack("<BBB", 9, k, t)
def bbs(bits, ipl=0): return struct.pack("<BBH", 10, bits, ipl)
def windows(al, refuse=0): return struct.pack("<BBB", 11, al, refuse)
def outcome(unit, ah): return struct.pack("<BBB", 12, unit, ah)
def transfer(drive, sector, n, flags=0): return struct.pack("<BBIBB", 13, drive, sector, n, flags)
kdisk = 1000 * 16 * 63
cases = {
    "defaults": b"",
    "table-trusted": table(0, 500, 32, 63, 500, 32, 63),
    "table-31-sectors": table(0, 1006, 32, 31, 1006, 32, 31),
    "table-bad-checksum": table(0, 500, 32, 63, 500, 32, 63, False),
    "raise-by-physical": table(0, 500, 16, 63, 1000, 16, 63) + fn48(0, 0, 0, 0, 0, kdisk),
    "large-disk-unusable-extensions": ext(0, 2) + fn48(0, 2, 16644, 16, 63, 16644 * 1008) + fn08(0, 1022, 15, 63),
    "large-disk-with-extensions": fn48(0, 2, 16644, 16, 63, 16644 * 1008),
    "ext48-step2": place(1) + fn48(0, 2, 2000, 8, 63, kdisk),
    "ext48-step3": place(1) + fn48(0, 0, 0, 0, 0, kdisk + 1000),
    "ext48-step4": place(1) + fn48(0, 2, 4000, 16, 63, 8000000),
    "function48-refused": failing(0, 0x48) + fn08(0, 498, 15, 63),
    "total-beyond-32-bits": fn48(0, 2, 8521760, 16, 63, 8521760 * 1008),
    "extensions-missing": ext(0, 1) + transfer(0, 60, 10, 1),
    "three-disks-82h-takes-83h-table": disk() + disk() + disk() + table(2, 500, 32, 63, 500, 32, 63, False)
        + table(3, 500, 32, 63, 500, 32, 63),
    "four-disks-gap-32": disk() + disk(100, 255, 63) + disk(1100, 4, 32) + disk(20) + place(0, 32),
    "presence-gap": disk() + disk() + disk() + failing(1, 0x10) + count(3),
    "presence-not-fixed": disk() + disk() + disktype(1, 2) + count(12),
    "floppies-and-cdroms": floppy(0) + floppy(1) + equipment(0x41) + bbs(0, 3) + bbs(0, 2) + bbs(0, 3)
        + transfer(0, 17, 20, 1),
    "bbs-bad-checksum": bbs(2, 3),
    "windows-nt-answer": windows(0),
    "chs-three-tries": ext(0, 1) + outcome(0x80, 0x80) + outcome(0x80, 0x04) + transfer(1, 100, 70, 1)
        + windows(4, 1),
    "removable-disk": disk(removable=1) + disk(2000, 255, 63),
}
for name, data in cases.items():
    open(f"{folder}/{name}", "wb").write(data)
PY

# The password list: lists as the window leaves them on screen, and odd files.
printf '[old.example]\r\nbob=xyz\r\n\r\n[c]\r\na=jjjkkklllm   {b}\r\n' > "$seeds/print_list/two-sections"
printf '; Kommentar\n[Bank]\nmaria=Ab#9xY   {geheim}\nHans M\374ller=123\r\n[bank]\nzweite=1\rohne Gleichheitszeichen\n=leer\n[]\n[[x]]\n' > "$seeds/print_list/odd-lines"
printf 'vor dem ersten Abschnitt\r\n[a]\r\nk=v\000[b]\r\nk=v\r\n' > "$seeds/print_list/nul"

# The update check's replies: the tests' normal and faulty replies, a head with LF line ends, odd
# Content-Length fields and version lines.
reply() {  # reply NAME HEAD BODY (printf formats)
  printf "$2\r\n$3" > "$seeds/update_reply/$1"
}
reply newer 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 36\r\n' 'http://dl.example/losmark\r\n1.0.1.3\r\n'
reply same 'HTTP/1.0 200 OK\r\nContent-Length: 10\r\n' 'x\n1.0.1.2\n'
reply fewer-parts 'HTTP/1.1 200 OK\r\ncontent-length: 6\r\n' 'x\n1.1\n'
reply not-found 'HTTP/1.0 404 Not Found\r\nContent-Length: 10\r\n' 'x\n9.9.9.9\n'
reply body-shorter 'HTTP/1.0 200 OK\r\nContent-Length: 50\r\n' 'x\n9.9\n'
reply body-longer 'HTTP/1.0 200 OK\r\nContent-Length: 4\r\n' 'x\n9.9.9.9\n'
reply no-length 'HTTP/1.0 200 OK\r\n' 'x\n9.9.9.9\n'
reply one-line 'HTTP/1.0 200 OK\r\nContent-Length: 2\r\n' 'x\n'
reply odd-length-fields 'HTTP/1.0 200\r\nContent-Length: +0\r\n Content-Length :\t29 \r\n' 'https://x\r1.0.1.99999999999\r\n'
printf 'HTTP/1.0 200 OK\nContent-Length: 18\n\nftp://a\n2.0.0.0\n\000x' > "$seeds/update_reply/lf-head"

echo "seeds in $seeds: $(find "$seeds" -type f | wc -l) files"
