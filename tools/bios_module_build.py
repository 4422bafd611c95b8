#!/usr/bin/env python3
"""Builds a BIOS backend module from a player's BIOS dump: our own builder
for the overlay toolchain beside the executable (test equipment; the runtime
fixes only its arguments and the prefixes of its output lines).

    bios_module_build.py --dump DUMP --toolchain DIR --stem STEM --out MODULE
                         --flavor 0 --compiler gcc|tcc [--gcc PATH | --tcc PATH]

It translates the dump with the toolchain's code generator (DIR/tolvane-bios,
its `bios` subcommand: the image's profile comes from "<dump stem>.toml"
beside the dump when the generator has none built in for its CRC), writes
the module's four exports, compiles everything into a shared object with the
compiler named, checks the exports and publishes the module under its final
name (mode 0755, renamed into place). The runtime's translated-code headers
are read from DIR/include.

Only the four exports leave a gcc-built module: every other symbol is
hidden, so nothing in it can collide with or be interposed by the program's
own translated units. tcc has no symbol visibility; its modules bind their
own references to themselves (-Bsymbolic), and the runtime opens them
locally, so their extra symbols serve nobody.

Output lines: "dump:", "emit:" (the code generator), "compile:", "self-check:",
then "PSX_BIOS_MODULE_PUBLISHED <module>". Errors go to standard error.
Exit status: 0 published, 1 bad arguments or dump, 2 the code generator
failed, 3 the compile failed, 4 the self-check failed, 5 publishing failed."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BIOS_SIZE = 0x80000
EXPORTS = ("psx_bios_module_abi", "psx_bios_module_codegen_hash", "psx_bios_module_init", "psx_bios_module_backend")

GLUE = """/* The exports of the BIOS backend module %(stem)s (%(backend)s).
 * Written by bios_module_build.py. */
#include "core/psx_runtime.h"
#include "core/psx_bios_module_abi.h"

#define MODULE_EXPORT __attribute__((visibility("default")))

extern const PsxBiosBackend %(backend)s;

MODULE_EXPORT uint32_t psx_bios_module_abi(void) { return PSX_BIOS_MODULE_ABI; }

MODULE_EXPORT uint32_t psx_bios_module_codegen_hash(void) { return PSX_BIOS_MODULE_CODEGEN_HASH; }

/* The translated units call the runtime directly; the host's table is only
 * checked for the layout they were built against. */
MODULE_EXPORT int psx_bios_module_init(const PsxOverlayCallbacks *overlay, const PsxBiosModuleCallbacks *host) {
    (void)overlay;
    return host != 0 && host->size == sizeof(PsxBiosModuleCallbacks);
}

MODULE_EXPORT const PsxBiosBackend *psx_bios_module_backend(void) { return &%(backend)s; }
"""

VERSION_SCRIPT = "{\n  global:\n%s  local: *;\n};\n" % "".join("    %s;\n" % n for n in EXPORTS)

class BuildError(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def run_relayed(prefix, argv, status):
    """Runs a program with its output relayed line by line under prefix."""
    try:
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    except OSError as e:
        raise BuildError(status, "cannot start %s: %s" % (argv[0], e))
    for raw in proc.stdout:
        say("%s %s" % (prefix, raw.decode("utf-8", "replace").rstrip("\r\n")))
    if proc.wait() != 0:
        raise BuildError(status, "%s exited %d" % (os.path.basename(argv[0]), proc.returncode))


def read_dump(path):
    try:
        with open(path, "rb") as fh:
            data = fh.read(BIOS_SIZE + 1)
    except OSError as e:
        raise BuildError(1, "%s: %s" % (path, e.strerror or e))
    if len(data) != BIOS_SIZE:
        raise BuildError(1, "%s: a BIOS image is exactly %d bytes" % (path, BIOS_SIZE))
    say("dump: %s (%d bytes, CRC-32 %08X)" % (path, len(data), zlib.crc32(data) & 0xFFFFFFFF))


def translate(toolchain, dump, units):
    codegen = os.path.join(toolchain, "tolvane-bios")
    run_relayed("emit:", [sys.executable, codegen, "bios", "--bios", dump, "--out", units], 2)
    names = sorted(f[:-len("_dispatch.c")] for f in os.listdir(units) if f.endswith("_dispatch.c"))
    if len(names) != 1:
        raise BuildError(2, "the code generator wrote %d dispatch units, one expected" % len(names))
    name = names[0]
    return name, [os.path.join(units, "%s_full.c" % name), os.path.join(units, "%s_dispatch.c" % name)]


def compile_module(args, work, sources):
    include = os.path.join(args.toolchain, "include")
    if not os.path.isfile(os.path.join(include, "core", "psx_runtime.h")):
        raise BuildError(3, "%s: the runtime's headers are missing (core/psx_runtime.h)" % include)
    target = os.path.join(work, "module.so")
    if args.compiler == "gcc":
        cc = args.gcc or shutil.which("gcc") or shutil.which("cc")
        if not cc:
            raise BuildError(3, "no gcc-class compiler named and none on PATH")
        script = os.path.join(work, "exports.map")
        with open(script, "w", encoding="utf-8") as fh:
            fh.write(VERSION_SCRIPT)
        argv = [cc, "-std=c11", "-O2", "-fPIC", "-shared", "-fvisibility=hidden", "-I", include,
                "-Wl,--version-script=" + script, "-o", target] + sources
    else:
        cc = args.tcc
        if not cc:
            raise BuildError(3, "--compiler tcc needs --tcc PATH")
        argv = [cc, "-shared", "-Wl,-Bsymbolic", "-I", include, "-o", target] + sources
    say("compile: %s, %d units" % (os.path.basename(cc), len(sources)))
    run_relayed("compile:", argv, 3)
    return target


def _cstr(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("utf-8", "replace")


def dynamic_exports(path):
    """{name: symbol type} of the defined, visible dynamic symbols of a
    64-bit little-endian ELF shared object."""
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError("not a 64-bit little-endian ELF file")
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    out = {}
    for sec in sections:
        if sec[1] != 11:  # SHT_DYNSYM
            continue
        strtab = sections[sec[6]]
        entsize = sec[9] or 24
        for k in range(sec[5] // entsize):
            st_name, st_info, st_other, st_shndx, _, _ = struct.unpack_from("<IBBHQQ", data, sec[4] + k * entsize)
            bind = st_info >> 4
            if st_shndx == 0 or bind not in (1, 2) or (st_other & 3) in (1, 2):
                continue  # undefined, local, hidden or internal
            out[_cstr(data, strtab[4] + st_name)] = st_info & 15
    return out


def self_check(args, module):
    try:
        exports = dynamic_exports(module)
    except (OSError, ValueError, struct.error, IndexError) as e:
        raise BuildError(4, "%s: %s" % (module, e))
    missing = [n for n in EXPORTS if exports.get(n) != 2]  # STT_FUNC
    if missing:
        raise BuildError(4, "the module lacks the exports %s" % ", ".join(missing))
    extra = sorted(set(exports) - set(EXPORTS))
    if args.compiler == "gcc" and extra:
        raise BuildError(4, "the module exports more than its four functions: %s" % ", ".join(extra[:8]))
    say("self-check: the four exports are present%s" % (
        "" if not extra else " (%d other symbols visible: tcc has no symbol visibility)" % len(extra)))


def build(args):
    read_dump(args.dump)
    folder = os.path.dirname(os.path.abspath(args.out))
    try:
        work = tempfile.mkdtemp(prefix=".%s-build-" % args.stem, dir=folder)
    except OSError as e:
        raise BuildError(5, "%s: %s" % (folder, e.strerror or e))
    try:
        units = os.path.join(work, "units")
        os.mkdir(units)
        name, sources = translate(args.toolchain, args.dump, units)
        glue = os.path.join(work, "%s_module.c" % args.stem)
        with open(glue, "w", encoding="utf-8") as fh:
            fh.write(GLUE % {"stem": args.stem, "backend": "%s_psx_bios_backend" % name})
        module = compile_module(args, work, sources + [glue])
        self_check(args, module)
        try:
            os.chmod(module, 0o755)
            os.replace(module, args.out)
        except OSError as e:
            raise BuildError(5, "%s: %s" % (args.out, e.strerror or e))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    say("PSX_BIOS_MODULE_PUBLISHED %s" % args.out)


def main(argv=None):
    ap = argparse.ArgumentParser(prog="bios_module_build.py", description="Builds a BIOS backend module")
    ap.add_argument("--dump", required=True)
    ap.add_argument("--toolchain", required=True)
    ap.add_argument("--stem", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--flavor", type=int, default=0, choices=[0])
    ap.add_argument("--compiler", required=True, choices=["gcc", "tcc"])
    ap.add_argument("--gcc")
    ap.add_argument("--tcc")
    try:
        args = ap.parse_args(argv)
    except SystemExit as e:
        return 1 if e.code else 0
    try:
        build(args)
    except BuildError as e:
        sys.stderr.write("bios_module_build.py: %s\n" % e)
        sys.stderr.flush()
        return e.status
    return 0


if __name__ == "__main__":
    sys.exit(main())
