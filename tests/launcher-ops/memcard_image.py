"""A blank memory card built from the card's frame table, for comparison
with the launcher's formatter.

Usage: memcard_image.py OUT CARD
Writes the table's image to OUT, then prints one line per checksummed
frame of CARD (frames 0 to 35 and 63): the frame number and the XOR of
its bytes 0 to 126."""
import sys

FRAME = 128
image = bytearray(b"\xff" * (1024 * FRAME))  # blocks 1-15 erased


def frame(i, content):
    body = bytearray(FRAME)
    body[: len(content)] = content
    image[i * FRAME : (i + 1) * FRAME] = body


def xor(data, i):
    x = 0
    for b in data[i * FRAME : i * FRAME + FRAME - 1]:
        x ^= b
    return x


def seal(i):
    image[i * FRAME + FRAME - 1] = xor(image, i)


frame(0, b"MC")  # header
seal(0)
for i in range(1, 16):  # free directory frames, no next block
    frame(i, b"\xa0" + bytes(7) + b"\xff\xff")
    seal(i)
for i in range(16, 36):  # broken-sector list: sector -1, no next
    frame(i, b"\xff\xff\xff\xff" + bytes(4) + b"\xff\xff")
    seal(i)
for i in range(36, 63):  # replacement and spare frames
    frame(i, b"")
image[63 * FRAME : 64 * FRAME] = image[0:FRAME]

assert image[127] == 0x0E and image[FRAME + 127] == 0xA0 and image[16 * FRAME + 127] == 0x00
with open(sys.argv[1], "wb") as out:
    out.write(image)

card = open(sys.argv[2], "rb").read()
for i in list(range(0, 36)) + [63]:
    print(i, xor(card, i))
