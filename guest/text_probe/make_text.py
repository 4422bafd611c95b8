#!/usr/bin/env python3
"""Writes text_probe's Shift-JIS texts, encoded by Python's shift_jis codec,
as a C source of hex escapes, and the same bytes as a list for the tests
("NAME HEX" a line).

usage: make_text.py OUT_C OUT_LIST
"""
import os
import sys

TEXTS = [
    ("probe_text_a0", "こんにちは"),     # printed through tty_puts (a0)
    ("probe_text_a1", "さようなら"),     # printed through show_record (a1)
    ("probe_text_label", "はい"),        # the glyph label's bytes
    ("probe_text_message", "いいえです"),  # the in-place message's bytes
    ("probe_text_separator", "\u3000"),  # the separator: a full-width space
]


def write(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    out_c, out_list = sys.argv[1], sys.argv[2]
    c = ["/* Written by make_text.py with Python's shift_jis codec; do not edit. */", ""]
    listing = []
    for name, text in TEXTS:
        data = text.encode("shift_jis")
        c.append("const char %s[] = \"%s\";" % (name, "".join("\\x%02X" % b for b in data)))
        listing.append("%s %s" % (name, data.hex()))
    write(out_c, "\n".join(c) + "\n")
    write(out_list, "\n".join(listing) + "\n")


if __name__ == "__main__":
    main()
