"""Writes the machine tour's data file, TOUR.BIN: a 2,048-byte header
sector of little-endian words ("TOUR", the frames to run, the flags, the
sectors to stream; the rest zeros), then the sectors to stream, cd_read's
xorshift32 sequence (machine_tour.h has the layout).

    make_tour_data.py OUT FRAMES [FLAGS]
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cd_read"))
import make_data  # noqa: E402

MAGIC = 0x52554F54
SECTOR = 2048
STREAM_SECTORS = 8


def main():
    if len(sys.argv) not in (3, 4) or not all(a.isdigit() for a in sys.argv[2:]):
        print("usage: make_tour_data.py OUT FRAMES [FLAGS]", file=sys.stderr)
        return 2
    path, frames = sys.argv[1], int(sys.argv[2])
    flags = int(sys.argv[3]) if len(sys.argv) == 4 else 0
    header = struct.pack("<4I", MAGIC, frames, flags, STREAM_SECTORS).ljust(SECTOR, b"\0")
    tmp = path + ".tmp"
    with open(tmp, "wb") as fh:
        fh.write(header + make_data.data(STREAM_SECTORS * SECTOR))
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
