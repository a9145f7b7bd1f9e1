#!/usr/bin/env python3
"""Turns a disk image into the record input of the disk targets: for every sector that is not
all zeros, its number (4 bytes, little endian) and its 512 bytes.

  image_records.py IMAGE OUTPUT [--prefix HEX] [--first-record N] [--append]
--prefix writes bytes before the records (disk_records: the disk choice), --first-record adds N
to every sector number, --append adds to OUTPUT. Records beyond 64 KiB of output are dropped
(the targets' longest input)."""
import argparse
import os
import struct

LIMIT = 64 * 1024

def main():
    p = argparse.ArgumentParser()
    p.add_argument("image")
    p.add_argument("output")
    p.add_argument("--prefix", default="")
    p.add_argument("--first-record", type=int, default=0)
    p.add_argument("--append", action="store_true")
    a = p.parse_args()
    out = bytearray() if not a.append else bytearray(open(a.output, "rb").read())
    out += bytes.fromhex(a.prefix)
    zero = bytes(512)
    with open(a.image, "rb") as f:
        for n, s in sectors_with_data(f):
            if s != zero and len(out) + 516 <= LIMIT:
                out += struct.pack("<I", n + a.first_record) + s
    open(a.output, "wb").write(out)

def sectors_with_data(f):
    """The sectors of the image's data regions; holes of sparse images are skipped."""
    fd = f.fileno()
    end = os.fstat(fd).st_size
    pos = 0
    while pos < end:
        try:
            start = os.lseek(fd, pos, os.SEEK_DATA)
        except OSError:
            return
        stop = os.lseek(fd, start, os.SEEK_HOLE)
        start -= start % 512
        f.seek(start)
        while start < stop:
            s = f.read(512)
            if len(s) < 512:
                return
            yield start // 512, s
            start += 512
        pos = stop

if __name__ == "__main__":
    main()
