"""Writes the cd_read test disc's data file: 102,400 bytes (50 sectors) of
a xorshift32 sequence from the seed 0x2545F491, each 32-bit output stored
little-endian, so that every sector differs and misplaced or repeated
sectors change the file's CRC-32.

    make_data.py OUT
"""

import os
import sys

SIZE = 100 * 1024
SEED = 0x2545F491


def data():
    out = bytearray()
    x = SEED
    while len(out) < SIZE:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out += x.to_bytes(4, "little")
    return bytes(out[:SIZE])


def main():
    if len(sys.argv) != 2:
        print("usage: make_data.py OUT", file=sys.stderr)
        return 2
    path = sys.argv[1]
    tmp = path + ".tmp"
    with open(tmp, "wb") as fh:
        fh.write(data())
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
