#!/usr/bin/env python3
"""Writes the launcher's country-flag sheet: a PNG of 26 x 26 cells, row
the first letter of the country code and column the second, each cell
24 x 16 pixels. The simple striped flags (tricolours, bicolours) and the
Japanese disc are drawn opaque; every other cell stays transparent, and
the launcher shows those countries as their letters.

Usage: flag_sheet.py OUTPUT.png (written under a temporary name, then
renamed)."""
import os
import struct
import sys
import zlib

CELL_W, CELL_H, LETTERS = 24, 16, 26

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# Vertical stripes, left to right.
VERTICAL = {
    "FR": [(0, 85, 164), WHITE, (239, 65, 53)],
    "IT": [(0, 146, 70), WHITE, (206, 43, 55)],
    "IE": [(22, 155, 98), WHITE, (255, 136, 62)],
    "BE": [BLACK, (253, 218, 36), (239, 51, 64)],
    "RO": [(0, 43, 127), (252, 209, 22), (206, 17, 38)],
    "ML": [(20, 181, 58), (252, 209, 22), (206, 17, 38)],
    "NG": [(0, 135, 81), WHITE, (0, 135, 81)],
    "PE": [(217, 16, 35), WHITE, (217, 16, 35)],
    "CI": [(247, 127, 0), WHITE, (0, 158, 96)],
    "GN": [(206, 17, 38), (252, 209, 22), (0, 148, 96)],
}

# Horizontal stripes, top to bottom.
HORIZONTAL = {
    "DE": [BLACK, (221, 0, 0), (255, 206, 0)],
    "NL": [(174, 28, 40), WHITE, (33, 70, 139)],
    "RU": [WHITE, (0, 57, 166), (213, 43, 30)],
    "AT": [(200, 16, 46), WHITE, (200, 16, 46)],
    "HU": [(206, 41, 57), WHITE, (71, 112, 80)],
    "EE": [(0, 114, 206), BLACK, WHITE],
    "LT": [(253, 185, 19), (0, 106, 68), (193, 39, 45)],
    "BG": [WHITE, (0, 150, 110), (214, 38, 18)],
    "LU": [(237, 41, 57), WHITE, (0, 161, 222)],
    "AM": [(217, 0, 18), (0, 51, 160), (242, 168, 0)],
    "YE": [(206, 17, 38), WHITE, BLACK],
    "SL": [(30, 181, 58), WHITE, (0, 114, 198)],
    "GA": [(0, 158, 96), (252, 209, 22), (58, 117, 196)],
    "PL": [WHITE, (220, 20, 60)],
    "UA": [(0, 87, 183), (255, 215, 0)],
    "ID": [(206, 17, 38), WHITE],
    "MC": [(206, 17, 38), WHITE],
}

JAPAN_RED = (188, 0, 45)


def flag_pixel(code, x, y):
    """The RGB of pixel (x, y) of the code's cell, or None when absent."""
    if code in VERTICAL:
        stripes = VERTICAL[code]
        return stripes[x * len(stripes) // CELL_W]
    if code in HORIZONTAL:
        stripes = HORIZONTAL[code]
        return stripes[y * len(stripes) // CELL_H]
    if code == "JP":
        dx, dy = x + 0.5 - CELL_W / 2, y + 0.5 - CELL_H / 2
        return JAPAN_RED if dx * dx + dy * dy <= (0.3 * CELL_H) ** 2 else WHITE
    return None


def sheet_rows():
    width = CELL_W * LETTERS
    for row in range(LETTERS):
        for y in range(CELL_H):
            line = bytearray(width * 4)
            for col in range(LETTERS):
                code = chr(65 + row) + chr(65 + col)
                for x in range(CELL_W):
                    rgb = flag_pixel(code, x, y)
                    if rgb is not None:
                        i = (col * CELL_W + x) * 4
                        line[i:i + 4] = bytes((*rgb, 255))
            yield bytes(line)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rows):
    raw = b"".join(b"\0" + r for r in rows)  # filter 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: flag_sheet.py OUTPUT.png\n")
        return 2
    out = argv[1]
    data = png(CELL_W * LETTERS, CELL_H * LETTERS, sheet_rows())
    folder = os.path.dirname(out)
    if folder:
        os.makedirs(folder, exist_ok=True)
    tmp = out + ".tmp"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, out)
    except OSError as e:
        sys.stderr.write("flag_sheet: cannot write %s: %s\n" % (out, e.strerror))
        try:
            os.remove(tmp)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
