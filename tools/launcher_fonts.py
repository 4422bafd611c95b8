#!/usr/bin/python3
"""The launcher's fonts, made once into a folder from Debian's font packages.

Usage: launcher_fonts.py OUT_DIR IMGUI_DRAW_CPP

LatoLatin-Regular.ttf is fonts-lato's Lato Regular; NotoSansSymbols2-
Regular.ttf is fonts-noto-core's; NotoSansJP-Subset.ttf is the Japanese
face of fonts-noto-cjk's collection cut (python3-fonttools) to the UI
library's Japanese glyph ranges, which are read from the library's own
source (its base ranges and its kanji list, stored there as accumulated
offsets from U+4E00). The licence texts go beside them. Every file is
written under a temporary name and renamed; ".complete" marks the folder
whole.
"""
import os
import re
import shutil
import sys

LATO = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf"
SYMBOLS2 = "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
LICENCES = {
    "LICENSE-Lato.txt": "/usr/share/doc/fonts-lato/copyright",
    "LICENSE-NotoSansSymbols2.txt": "/usr/share/doc/fonts-noto-core/copyright",
    "LICENSE-NotoSansJP.txt": "/usr/share/doc/fonts-noto-cjk/copyright",
}
# The library's base Japanese ranges (Latin, CJK punctuation with kana,
# kana extensions, half-width forms, the replacement character).
BASE_RANGES = [(0x20, 0xFF), (0x3000, 0x30FF), (0x31F0, 0x31FF), (0xFF00, 0xFFEF), (0xFFFD, 0xFFFD)]


def kanji(imgui_draw):
    text = open(imgui_draw, encoding="utf-8").read()
    m = re.search(r"accumulative_offsets_from_0x4E00\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not m:
        sys.exit("launcher_fonts: no Japanese kanji table in " + imgui_draw)
    points, cp = [], 0x4E00
    for value in re.findall(r"\d+", m.group(1)):
        cp += int(value)
        points.append(cp)
    return points


def japanese_face_index():
    from fontTools.ttLib import TTCollection
    for i, font in enumerate(TTCollection(CJK).fonts):
        if "JP" in font["name"].getDebugName(1):
            return i
    sys.exit("launcher_fonts: no Japanese face in " + CJK)


def copy(src, dst):
    tmp = dst + ".tmp"
    shutil.copyfile(src, tmp)
    os.replace(tmp, dst)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: launcher_fonts.py OUT_DIR IMGUI_DRAW_CPP")
    out, imgui_draw = sys.argv[1], sys.argv[2]
    for path in (LATO, SYMBOLS2, CJK, *LICENCES.values()):
        if not os.path.isfile(path):
            sys.exit("launcher_fonts: missing " + path + " (fonts-lato, fonts-noto-core, fonts-noto-cjk)")
    os.makedirs(out, exist_ok=True)
    copy(LATO, os.path.join(out, "LatoLatin-Regular.ttf"))
    copy(SYMBOLS2, os.path.join(out, "NotoSansSymbols2-Regular.ttf"))
    for name, src in LICENCES.items():
        copy(src, os.path.join(out, name))

    from fontTools import subset
    from fontTools.ttLib import TTFont
    unicodes = [cp for lo, hi in BASE_RANGES for cp in range(lo, hi + 1)] + kanji(imgui_draw)
    font = TTFont(CJK, fontNumber=japanese_face_index(), lazy=False)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    dst = os.path.join(out, "NotoSansJP-Subset.ttf")
    font.flavor = None
    font.save(dst + ".tmp")
    os.replace(dst + ".tmp", dst)
    open(os.path.join(out, ".complete"), "w").close()


if __name__ == "__main__":
    main()
