"""Writes the C header with the guest kit BIOS's image record values: the
ROM's CRC-32, word sum and SHA-256, and the address event handlers return
to (the symbol kernel_event_return of the ROM's ELF file).

    bios_record.py NM ELF ROM OUT_HEADER"""

import hashlib
import os
import struct
import subprocess
import sys
import zlib


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    nm, elf, rom, out = argv[1:]
    data = open(rom, "rb").read()
    if len(data) != 0x80000:
        sys.stderr.write("%s: %d bytes, a BIOS image is 524288\n" % (rom, len(data)))
        return 1
    symbols = {}
    for line in subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16) & 0xFFFFFFFF
    if "kernel_event_return" not in symbols:
        sys.stderr.write("%s: no symbol kernel_event_return\n" % elf)
        return 1
    words = struct.unpack("<%dI" % (len(data) // 4), data)
    text = ("/* Written by the build from %s: do not edit. */\n"
            "#define KIT_BIOS_CRC32 0x%08Xu\n"
            "#define KIT_BIOS_WORDSUM 0x%08Xu\n"
            "#define KIT_BIOS_SHA256 \"%s\"\n"
            "#define KIT_BIOS_EVENT_RETURN 0x%08Xu\n"
            % (os.path.basename(rom), zlib.crc32(data) & 0xFFFFFFFF, sum(words) & 0xFFFFFFFF,
               hashlib.sha256(data).hexdigest(), symbols["kernel_event_return"]))
    tmp = out + ".tmp"
    with open(tmp, "w") as fh:
        fh.write(text)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
