"""Writes the code generator's profile of the guest kit's BIOS beside its
ROM image: KitBIOS, its kernel and shell copies, the shell entry, the
address event handlers return to (the symbol kernel_event_return), and a
seed file with every code symbol of the ROM's ELF file (its functions and
the assembly labels; not its data), so that code reached only through tables
and jump stubs is translated too.

    bios_record.py OBJDUMP ELF ROM

writes ROM's stem + ".toml" and + "_seeds.txt"."""

import os
import subprocess
import sys

PROFILE = """# The code generator's profile of the guest kit's BIOS. Written by the
# build from {elf}: do not edit.
[program]
name = "KitBIOS"
id = "KIT-BIOS"

[recompiler]
seeds = "{seeds}"

[[recompiler.address_model.copy]]
name = "kernel"
rom_lo = "0x1FC10000"
rom_hi = "0x1FC17B00"
ram_lo = "0x500"
runtime_base = "0x80000000"
dispatch_key = "ram"
kernel_bless = true

[[recompiler.address_model.copy]]
name = "shell"
rom_lo = "0x1FC18000"
rom_hi = "0x1FC18010"
ram_lo = "0x30000"
runtime_base = "0x80000000"
dispatch_key = "rom"

[recompiler.runtime_exports]
shell_entry_phys = "0x30000"
deliver_event_ret = "0x{event_return:08X}"
"""


CODE_SECTIONS = (".reset", ".bev", ".kernel", ".shell")


def write(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as fh:
        fh.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    objdump, elf, rom = argv[1:]
    if os.path.getsize(rom) != 0x80000:
        sys.stderr.write("%s: %d bytes, a BIOS image is 524288\n" % (rom, os.path.getsize(rom)))
        return 1
    # objdump -t: address, seven flag columns (O an object, d a section, f a
    # file), the section, the size and the name.
    symbols, functions = {}, []
    table = subprocess.run([objdump, "-t", elf], check=True, capture_output=True, text=True).stdout
    for line in table.splitlines():
        parts = line.split()
        if len(parts) < 4 or len(line) < 17 or not all(c in "0123456789abcdef" for c in parts[0]):
            continue
        flags, rest = line[9:16], line[17:].split()
        if len(rest) < 3:
            continue
        section, name = rest[0], rest[-1]
        addr = int(parts[0], 16) & 0xFFFFFFFF
        symbols[name] = addr
        if section in CODE_SECTIONS and not set(flags) & set("Odf"):
            functions.append((addr, name))
    if "kernel_event_return" not in symbols:
        sys.stderr.write("%s: no symbol kernel_event_return\n" % elf)
        return 1
    stem = os.path.splitext(rom)[0]
    seeds = stem + "_seeds.txt"
    write(seeds, "".join("0x%08X  # %s\n" % f for f in sorted(functions)))
    write(stem + ".toml", PROFILE.format(elf=os.path.basename(elf), seeds=seeds,
                                          event_return=symbols["kernel_event_return"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
