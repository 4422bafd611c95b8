#!/usr/bin/env python3
"""The launcher's pictures, drawn as uncompressed TGA files.

Usage: launcher_pictures.py OUT_DIR

Flat shapes only: box art, the pad pictures (the plain pad 24-bit on a flat
background, which the launcher colour-keys away; the analog and digital
pads 32-bit with their own alpha), the brand marks, the four verdict
badges, the memory card and the accessory-pak cartridges. Each file is
written under a temporary name and renamed into place.
"""
import os
import struct
import sys

BACKGROUND = (255, 0, 255)  # the pad picture's flat background


def tga(path, width, height, pixels, depth):
    """pixels: rows top to bottom of (r, g, b, a)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, depth,
                         0x28 if depth == 32 else 0x20)  # top-left origin; 8 alpha bits at 32
    body = bytearray()
    for row in pixels:
        for r, g, b, a in row:
            body += bytes((b, g, r, a)) if depth == 32 else bytes((b, g, r))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + bytes(body))
    os.replace(tmp, path)


def canvas(width, height, fill):
    return [[fill for _ in range(width)] for _ in range(height)]


def rect(px, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(px), y1)):
        row = px[y]
        for x in range(max(0, x0), min(len(row), x1)):
            row[x] = colour


def disc(px, cx, cy, r, colour):
    rect_fill = [(x, y) for y in range(cy - r, cy + r + 1) for x in range(cx - r, cx + r + 1)
                 if (x - cx) ** 2 + (y - cy) ** 2 <= r * r]
    for x, y in rect_fill:
        if 0 <= y < len(px) and 0 <= x < len(px[0]):
            px[y][x] = colour


def pad(width, height, background):
    px = canvas(width, height, background)
    body = (70, 74, 88, 255)
    rect(px, width // 6, height // 4, width - width // 6, height - height // 4, body)
    disc(px, width // 6, height // 2, height // 4, body)
    disc(px, width - width // 6, height // 2, height // 4, body)
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        cx, cy = width // 5 + dx * 14, height // 2 + dy * 14
        rect(px, cx - 6, cy - 6, cx + 6, cy + 6, (200, 200, 210, 255))
    for i, c in enumerate(((80, 200, 160, 255), (220, 80, 90, 255), (90, 140, 230, 255), (230, 140, 200, 255))):
        dx, dy = ((0, -1), (1, 0), (0, 1), (-1, 0))[i]
        disc(px, width - width // 5 + dx * 16, height // 2 + dy * 16, 7, c)
    return px


def badge(colour):
    px = canvas(32, 32, (0, 0, 0, 0))
    disc(px, 16, 16, 14, colour)
    return px


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: launcher_pictures.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    w = lambda name, px, depth=32: tga(os.path.join(out, name), len(px[0]), len(px), px, depth)

    art = canvas(180, 240, (28, 34, 60, 255))
    rect(art, 12, 12, 168, 150, (60, 90, 160, 255))
    rect(art, 12, 170, 168, 200, (210, 180, 90, 255))
    w("boxart.tga", art)

    flat = BACKGROUND + (255,)
    w("pad.tga", pad(240, 150, flat), 24)
    w("pad_analog.tga", pad(240, 150, (0, 0, 0, 0)))
    w("pad_digital.tga", pad(240, 150, (0, 0, 0, 0)))

    for name, colour in (("brand_mark.tga", (120, 160, 255, 255)), ("brand_psx.tga", (230, 230, 240, 255))):
        mark = canvas(64, 64, (0, 0, 0, 0))
        rect(mark, 8, 8, 56, 20, colour)
        rect(mark, 8, 26, 56, 38, colour)
        rect(mark, 8, 44, 56, 56, colour)
        w(name, mark)

    w("verdict_ok.tga", badge((70, 200, 120, 255)))
    w("verdict_warn.tga", badge((230, 180, 60, 255)))
    w("verdict_bad.tga", badge((220, 70, 70, 255)))
    w("verdict_none.tga", badge((120, 124, 140, 255)))

    card = canvas(48, 64, (0, 0, 0, 0))
    rect(card, 4, 4, 44, 60, (90, 96, 110, 255))
    rect(card, 10, 44, 38, 56, (200, 170, 80, 255))
    w("memcard.tga", card)

    for name, colour in (("cart_empty.tga", (60, 62, 70, 255)), ("cart_red.tga", (200, 60, 60, 255)),
                         ("cart_blue.tga", (60, 100, 210, 255)), ("cart_yellow.tga", (220, 200, 60, 255)),
                         ("cart_green.tga", (70, 180, 90, 255)), ("tpak_empty.tga", (150, 150, 160, 255))):
        cart = canvas(64, 48, (0, 0, 0, 0))
        rect(cart, 4, 4, 60, 44, colour)
        rect(cart, 12, 30, 52, 40, (30, 30, 36, 255))
        w(name, cart)


if __name__ == "__main__":
    main()
