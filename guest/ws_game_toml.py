"""Writes ws_cull's game.toml: the program as the game, and every site
label of cull_sites.S as a widescreen cull site (the label names the list;
keep and signed-bound sites carry the instruction word found at the label's
address in the EXE).

    make_game_toml.py OBJDUMP ELF EXE OUT"""

import os
import re
import struct
import subprocess
import sys


def main(objdump, elf, exe, out):
    symbols = subprocess.run([objdump, "-t", elf], check=True, capture_output=True, text=True).stdout
    sites = []
    for line in symbols.splitlines():
        m = re.match(r"^([0-9a-fA-F]{8}) .* ws_site__(\w+?)__(\w+)$", line)
        if m:
            sites.append((int(m.group(1), 16), m.group(2), m.group(3)))
    if not sites:
        raise SystemExit("%s: no ws_site__ labels" % elf)
    data = open(exe, "rb").read()
    t_addr, t_size = struct.unpack_from("<2I", data, 0x18)

    def word(addr):
        off = 0x800 + addr - t_addr
        if addr & 3 or not 0 <= addr - t_addr < t_size:
            raise SystemExit("%s: site 0x%08X is outside the text" % (exe, addr))
        return struct.unpack_from("<I", data, off)[0]

    lists, keep, bounds = {}, [], []
    for addr, kind, name in sorted(sites):
        if kind.startswith("keep"):
            keep.append((addr, word(addr), int(kind[4:])))
        elif kind == "signed_x_bound":
            bounds.append((addr, word(addr)))
        else:
            lists.setdefault(kind, []).append(addr)

    text = ['[game]', 'name = "ws_cull"', 'exe = "%s"' % os.path.abspath(exe), '',
            '[recompiler]', 'seeds = "none"', 'out_dir = "generated"', '',
            '[widescreen]', 'native_wide = false']
    for addr, w in bounds:
        text += ['', '[[widescreen.signed_x_bound]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w]
    text += ['', '[widescreen.cull]']
    for kind in sorted(lists):
        text.append('%s = [%s]' % (kind, ", ".join('"%08X"' % a for a in lists[kind])))
    for addr, w, result in keep:
        text += ['', '[[widescreen.cull.keep]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w,
                 'result = %d' % result]
    body = "\n".join(text) + "\n"
    tmp = out + ".tmp"
    with open(tmp, "w") as fh:
        fh.write(body)
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
