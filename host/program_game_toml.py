"""Writes the game.toml the build puts beside the program: the one the code
generator reads for the game's translated units, with the game's id, the
load address and entry point from its EXE's header and its discs added to
[game] (paths absolute).

    program_game_toml.py GENERATOR_TOML EXE GAME_ID OUT DISC..."""

import os
import struct
import sys


def main(source, exe, game_id, out, discs):
    with open(exe, "rb") as fh:
        header = fh.read(0x800)
    if len(header) < 0x800 or header[:8] != b"PS-X EXE":
        raise SystemExit("%s: not a PS-X EXE" % exe)
    entry, _, load = struct.unpack_from("<3I", header, 0x10)
    added = ['id = "%s"' % game_id,
             'load_address = "%08X"' % load,
             'entry_pc = "%08X"' % entry,
             "discs = [%s]" % ", ".join('"%s"' % os.path.abspath(d) for d in discs)]

    lines = open(source).read().splitlines()
    if "[game]" not in lines:
        raise SystemExit("%s: no [game] table" % source)
    at = lines.index("[game]") + 1
    while at < len(lines) and lines[at].strip() and not lines[at].startswith("["):
        at += 1
    lines[at:at] = added
    tmp = out + ".tmp"
    with open(tmp, "w") as fh:
        fh.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
