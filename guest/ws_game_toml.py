"""Writes the game.toml of a widescreen guest program: the program as the
game, every ws_site__<kind>__<name> label of its ELF file as a widescreen
site, and the given [widescreen] settings.

The label's kind names the site's list: a [widescreen.cull] list
(slti_sites, bias_sites, ...), keep<result> for a [[widescreen.cull.keep]]
record, signed_x_bound for a [[widescreen.signed_x_bound]] record (those
two carry the instruction word found at the label's address in the EXE),
or backdrop_x_sites for [widescreen.backdrop] x_sites.

    ws_game_toml.py OBJDUMP ELF EXE OUT NAME [KEY=VALUE ...]

Each KEY=VALUE is a line of [widescreen], its value in TOML."""

import os
import re
import struct
import subprocess
import sys


def main(objdump, elf, exe, out, name, settings):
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

    lists, keep, bounds, backdrop = {}, [], [], []
    for addr, kind, _ in sorted(sites):
        if kind.startswith("keep"):
            keep.append((addr, word(addr), int(kind[4:])))
        elif kind == "signed_x_bound":
            bounds.append((addr, word(addr)))
        elif kind == "backdrop_x_sites":
            word(addr)
            backdrop.append(addr)
        else:
            lists.setdefault(kind, []).append(addr)

    def hex_list(addrs):
        return "[%s]" % ", ".join('"%08X"' % a for a in addrs)

    text = ['[game]', 'name = "%s"' % name, 'exe = "%s"' % os.path.abspath(exe), '',
            '[recompiler]', 'seeds = "none"', 'out_dir = "generated"', '', '[widescreen]']
    for setting in settings:
        key, sep, value = setting.partition("=")
        if not sep:
            raise SystemExit("%s: expected KEY=VALUE" % setting)
        text.append("%s = %s" % (key, value))
    for addr, w in bounds:
        text += ['', '[[widescreen.signed_x_bound]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w]
    if lists or keep:
        text += ['', '[widescreen.cull]']
    for kind in sorted(lists):
        text.append('%s = %s' % (kind, hex_list(lists[kind])))
    for addr, w, result in keep:
        text += ['', '[[widescreen.cull.keep]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w,
                 'result = %d' % result]
    if backdrop:
        text += ['', '[widescreen.backdrop]', 'x_sites = %s' % hex_list(backdrop)]
    body = "\n".join(text) + "\n"
    tmp = out + ".tmp"
    with open(tmp, "w") as fh:
        fh.write(body)
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:6], sys.argv[6:])
