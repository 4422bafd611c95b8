"""Writes a test disc's data file: BYTES bytes (102,400, 50 sectors, for
cd_read's disc unless given) of a xorshift32 sequence from the seed
0x2545F491, each 32-bit output stored little-endian, so that every sector
differs and misplaced or repeated sectors change the file's CRC-32.

    make_data.py OUT [BYTES]
"""

import os
import sys

SIZE = 100 * 1024
SEED = 0x2545F491


def data(size):
    out = bytearray()
    x = SEED
    while len(out) < size:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out += x.to_bytes(4, "little")
    return bytes(out[:size])


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        print("usage: make_data.py OUT [BYTES]", file=sys.stderr)
        return 2
    path = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) == 3 else SIZE
    tmp = path + ".tmp"
    with open(tmp, "wb") as fh:
        fh.write(data(size))
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
