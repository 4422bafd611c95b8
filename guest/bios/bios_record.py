"""Writes the code generator's profile of the guest kit's BIOS beside its
ROM image: KitBIOS with its image, load address and size, its kernel and
shell copies, the shell entry, the address event handlers return to (the symbol kernel_event_return), and a
seed file with every code symbol of the ROM's ELF file (its functions and
the assembly labels; not its data), so that code reached only through tables
and jump stubs is translated too.

    bios_record.py OBJDUMP ELF ROM

writes ROM's stem + ".toml" and + "_seeds.txt". A missing ROM, an objdump
that cannot run or fails, or an ELF file without the symbols the profile
needs is reported with the file's name, and the exit status is 1 (2 for a
wrong command line); nothing is written then."""

import os
import subprocess
import sys
import tomllib

PROFILE = """# The code generator's profile of the guest kit's BIOS. Written by the
# build from {elf}: do not edit.
[program]
name = "KitBIOS"
id = "KIT-BIOS"
rom = {rom}
load_address = "0xBFC00000"
text_size = "0x80000"

[recompiler]
seeds = {seeds}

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


def toml_string(text):
    """A TOML basic string."""
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\u%04X" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def write(path, text):
    tmp = path + ".tmp"
    try:
        with open(tmp, "w", encoding="utf-8") as fh:
            fh.write(text)
        os.replace(tmp, path)
    except OSError:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def fail(text):
    sys.stderr.write(text.rstrip() + "\n")
    return 1


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    objdump, elf, rom = argv[1:]
    try:
        size = os.path.getsize(rom)
    except OSError as e:
        return fail("%s: cannot read the BIOS image: %s" % (rom, e.strerror or e))
    if size != 0x80000:
        return fail("%s: %d bytes, a BIOS image is 524288" % (rom, size))
    if not os.path.isfile(elf):
        return fail("%s: no such ELF file" % elf)
    # objdump -t: address, seven flag columns (O an object, d a section, f a
    # file), the section, the size and the name.
    symbols, functions = {}, []
    try:
        run = subprocess.run([objdump, "-t", elf], capture_output=True, text=True, errors="replace")
    except OSError as e:
        return fail("%s: cannot run objdump %s: %s" % (elf, objdump, e.strerror or e))
    if run.returncode != 0:
        return fail("%s: objdump failed (exit status %d): %s"
                    % (elf, run.returncode, run.stderr.strip() or "no message"))
    table = run.stdout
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
    if not functions:
        return fail("%s: no code symbols in the sections %s (is it the BIOS's ELF file?)"
                    % (elf, " ".join(CODE_SECTIONS)))
    if "kernel_event_return" not in symbols:
        return fail("%s: no symbol kernel_event_return" % elf)
    # Absolute names: relative ones in the profile would resolve against
    # the project root, not the folder the build ran in.
    rom = os.path.abspath(rom)
    stem = os.path.splitext(rom)[0]
    seeds = stem + "_seeds.txt"
    # The file's name goes into a comment: one line of it, whatever it holds.
    elf_name = "".join(c if c.isprintable() else "?" for c in os.path.basename(elf))
    profile = PROFILE.format(elf=elf_name, rom=toml_string(rom), seeds=toml_string(seeds),
                             event_return=symbols["kernel_event_return"])
    written = tomllib.loads(profile)
    if written["recompiler"]["seeds"] != seeds or written["program"]["rom"] != rom:
        return fail("%s: the profile would not name the seed file %s and the image %s"
                    % (stem + ".toml", seeds, rom))
    try:
        write(seeds, "".join("0x%08X  # %s\n" % f for f in sorted(functions)))
        write(stem + ".toml", profile)
    except OSError as e:
        return fail("%s: cannot write: %s" % (e.filename or stem, e.strerror or e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
