"""Writes the game.toml of a widescreen guest program: the program as the
game, every ws_site__<kind>__<name> label of its ELF file as a widescreen
site, and the given [widescreen] settings.

The label's kind names the site's list: a [widescreen.cull] list
(slti_sites, bias_sites, ...), keep<result> for a [[widescreen.cull.keep]]
record, signed_x_bound for a [[widescreen.signed_x_bound]] record, angle
for a [[widescreen.cull.angle]] record, cone<threshold> for a
[[widescreen.cull.aspect_cone.sites]] record with that cosine threshold
(these carry the instruction word found at the label's address in the
EXE), or backdrop_x_sites for [widescreen.backdrop] x_sites.

    ws_game_toml.py OBJDUMP ELF EXE OUT NAME [KEY=VALUE ...]

Each KEY=VALUE is a line of [widescreen], its value in TOML; a key
cull.KEY goes to [widescreen.cull] and aspect_cone.KEY to
[widescreen.cull.aspect_cone]. In a value, @symbol stands for the symbol's
address as a hex string."""

import os
import re
import struct
import subprocess
import sys


def main(objdump, elf, exe, out, name, settings):
    symbols = subprocess.run([objdump, "-t", elf], check=True, capture_output=True, text=True).stdout
    sites, addresses = [], {}
    for line in symbols.splitlines():
        m = re.match(r"^([0-9a-fA-F]{8}) .*\s(\S+)$", line)
        if m:
            addresses[m.group(2)] = int(m.group(1), 16)
        m = re.match(r"^([0-9a-fA-F]{8}) .* ws_site__(\w+?)__(\w+)$", line)
        if m:
            sites.append((int(m.group(1), 16), m.group(2), m.group(3)))
    if not sites:
        raise SystemExit("%s: no ws_site__ labels" % elf)

    def symbol(m):
        if m.group(1) not in addresses:
            raise SystemExit("%s: no symbol %s" % (elf, m.group(1)))
        return '"%08X"' % addresses[m.group(1)]
    data = open(exe, "rb").read()
    t_addr, t_size = struct.unpack_from("<2I", data, 0x18)

    def word(addr):
        off = 0x800 + addr - t_addr
        if addr & 3 or not 0 <= addr - t_addr < t_size:
            raise SystemExit("%s: site 0x%08X is outside the text" % (exe, addr))
        return struct.unpack_from("<I", data, off)[0]

    lists, keep, bounds, backdrop, angles, cones = {}, [], [], [], [], []
    for addr, kind, _ in sorted(sites):
        if kind.startswith("keep"):
            keep.append((addr, word(addr), int(kind[4:])))
        elif kind.startswith("cone"):
            cones.append((addr, word(addr), int(kind[4:])))
        elif kind == "angle":
            angles.append((addr, word(addr)))
        elif kind == "signed_x_bound":
            bounds.append((addr, word(addr)))
        elif kind == "backdrop_x_sites":
            word(addr)
            backdrop.append(addr)
        else:
            lists.setdefault(kind, []).append(addr)

    def hex_list(addrs):
        return "[%s]" % ", ".join('"%08X"' % a for a in addrs)

    tables = {"": [], "cull.": [], "aspect_cone.": []}
    for setting in settings:
        key, sep, value = setting.partition("=")
        if not sep:
            raise SystemExit("%s: expected KEY=VALUE" % setting)
        table = next((t for t in ("cull.", "aspect_cone.") if key.startswith(t)), "")
        tables[table].append("%s = %s" % (key[len(table):], re.sub(r"@(\w+)", symbol, value)))
    if cones and not tables["aspect_cone."]:
        raise SystemExit("%s: aspect-cone sites need aspect_cone.KEY settings" % elf)

    text = ['[game]', 'name = "%s"' % name, 'exe = "%s"' % os.path.abspath(exe), '',
            '[recompiler]', 'seeds = "none"', 'out_dir = "generated"', '', '[widescreen]'] + tables[""]
    for addr, w in bounds:
        text += ['', '[[widescreen.signed_x_bound]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w]
    if lists or keep or angles or cones or tables["cull."]:
        text += ['', '[widescreen.cull]'] + tables["cull."]
    for kind in sorted(lists):
        text.append('%s = %s' % (kind, hex_list(lists[kind])))
    for addr, w, result in keep:
        text += ['', '[[widescreen.cull.keep]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w,
                 'result = %d' % result]
    for addr, w in angles:
        text += ['', '[[widescreen.cull.angle]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w]
    if cones:
        text += ['', '[widescreen.cull.aspect_cone]'] + tables["aspect_cone."]
    for addr, w, threshold in cones:
        text += ['', '[[widescreen.cull.aspect_cone.sites]]', 'address = "%08X"' % addr, 'expected = "%08X"' % w,
                 'cosine_threshold = %d' % threshold]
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
