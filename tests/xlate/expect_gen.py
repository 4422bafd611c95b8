#!/usr/bin/env python3
"""Writes the expectations of the text translation tests as a C++ header:
the bytes Python's shift_jis codec gives for the full-width forms the
encoders must produce, and the 64-bit FNV-1a key (offset basis
0x14650FB0739D0383) of every [[entry]] row of the fixture tables.

usage: expect_gen.py FIXTURES_DIR OUT_HEADER
"""
import os
import sys
import tomllib

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3


def fnv1a(data: bytes) -> int:
    h = BASIS
    for b in data:
        h ^= b
        h = (h * PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


def sj(text: str) -> bytes:
    return text.encode("shift_jis")


def swap_pairs(data: bytes) -> bytes:
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] in (0x0A, 0x0C, 0x0D):
            out.append(data[i])
            i += 1
        else:
            out += bytes([data[i + 1], data[i]])
            i += 2
    return bytes(out)


def c_bytes(data: bytes) -> str:
    return "{" + ", ".join("0x%02X" % b for b in data) + "}"


def c_string(text: str) -> str:
    raw = text.encode("utf-8")
    return '"' + "".join("\\x%02X" % b for b in raw) + '"'


def main():
    fixtures, out_path = sys.argv[1], sys.argv[2]
    lines = ["// Written by expect_gen.py from Python's shift_jis codec and the",
             "// fixture tables; do not edit.", "#pragma once", "#include <cstdint>",
             "#include <vector>", "", "namespace xlate_expect {", "",
             "struct Encoding { const char *utf8; std::vector<uint8_t> bytes; };", ""]

    # sj_transcode: lead byte first, controls kept as single bytes.
    transcode = [
        ("Hi!", sj("Ｈｉ！")),
        ("a\nb", sj("ａ\nｂ")),
        ("\u00e9", sj("\u3000")),
        ("#", sj("\u3000")),
        ("\uff21", sj("Ａ")),
        ("#1", sj("\u3000１")),
    ]
    lines.append("const std::vector<Encoding> kTranscode = {")
    for text, data in transcode:
        lines.append("    {%s, %s}," % (c_string(text), c_bytes(data)))
    lines.append("};")
    # The same with PSX_XLATE_LE=1: trail byte first.
    lines.append("const std::vector<Encoding> kTranscodeLe = {")
    for text, data in transcode:
        lines.append("    {%s, %s}," % (c_string(text), c_bytes(swap_pairs(data))))
    lines.append("};")
    # The message encoder: trail byte first, a line feed as FE FF.
    msg = sj("ａ\nｂ").replace(b"\n", b"\xff\xfe")
    lines.append("const Encoding kMessageAnb = {%s, %s};" % (c_string("a\nb"), c_bytes(swap_pairs(msg))))
    # The glyph-label encoder: trail byte first, padded with spaces.
    lines.append("const Encoding kGlyphAbc4 = {\"ABC\", %s};" % c_bytes(swap_pairs(sj("ＡＢ"))))
    lines.append("const Encoding kGlyphAbc8 = {\"ABC\", %s};" % c_bytes(swap_pairs(sj("ＡＢＣ\u3000"))))
    # A lone E3 at the end: one full-width space after the letter.
    lines.append("const std::vector<uint8_t> kLoneE3 = %s;" % c_bytes(sj("ａ\u3000")))

    # The punctuation: each ASCII character and the full-width or
    # typographic form whose code it takes.
    forms = {"!": "！", '"': "\u201d", "$": "＄", "%": "％", "&": "＆", "'": "\u2019", "(": "（",
             ")": "）", "*": "＊", "+": "＋", ",": "，", "-": "\u2212", ".": "．", "/": "／",
             ":": "：", ";": "；", "<": "＜", "=": "＝", ">": "＞", "?": "？", "@": "＠",
             "[": "［", "]": "］", "_": "＿"}
    lines.append("struct Punct { char ascii; uint16_t code; };")
    lines.append("const std::vector<Punct> kPunctuation = {")
    for ch, form in forms.items():
        data = sj(form)
        lines.append("    {'%s', 0x%02X%02X}," % ("\\'" if ch == "'" else ch, data[0], data[1]))
    lines.append("};")

    # Keys of the fixture records.
    lines.append("struct Key { const char *src_hex; uint64_t key; };")
    lines.append("const std::vector<Key> kFixtureKeys = {")
    seen = set()
    for root, _, files in sorted(os.walk(fixtures)):
        for name in sorted(files):
            if not name.endswith(".toml"):
                continue
            try:
                with open(os.path.join(root, name), "rb") as f:
                    doc = tomllib.load(f)
            except tomllib.TOMLDecodeError:
                continue
            for row in doc.get("entry", []):
                src = row.get("src_hex")
                if not isinstance(src, str) or len(src) < 2:
                    continue
                try:
                    data = bytes.fromhex(src[: len(src) // 2 * 2])
                except ValueError:
                    continue
                if " " in src[: len(src) // 2 * 2] or src in seen:
                    continue
                seen.add(src)
                lines.append("    {\"%s\", 0x%016XULL}," % (src, fnv1a(data)))
    lines.append("};")
    lines.append("constexpr uint64_t kEmptyKey = 0x%016XULL;" % fnv1a(b""))
    lines.append("")
    lines.append("}  // namespace xlate_expect")
    tmp = out_path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
