#!/usr/bin/env python3
"""Turns a capture file of the overlay capture into overlay shards: the
compile run the runtime starts in the background (Python standard library
only). It lives in the overlay toolchain folder beside the program as a link
to tools/compile_overlays.py.

    compile_overlays.py --captures FILE --game-toml FILE --recompiler TOOL
                        --runtime-include DIR --project-root DIR --out-dir ROOT
                        [--cps] --compiler gcc|tcc [--gcc PATH | --tcc PATH]

The capture file holds a JSON array of windows, each a record of schema
"tolvane overlay capture v3": "load_addr" (the window's first byte as a
KSEG0 address), "size", "guard_bytes", "bytes_b64" (its bytes), "seeds" (the
words at which interpreted code was entered, KSEG0 addresses) and
"dispatch_entry_segments" (the same entries by the segment they were
reached through: "kuseg" physical, "kseg0", "kseg1").

Each window gives one shard per segment its entries were reached through:
its bytes, loaded at the window's physical base in that segment, with those
entries (a seed no segment lists counts as KSEG0), handed to the code
generator TOOL (a Python program, run with this interpreter: its `shard`
subcommand), which writes the shard and its manifest under

    ROOT/<game id>/<gcc|tcc>/linux-x64/<configuration folder>/[seg-kuseg|seg-kseg1]

The configuration folder is "cg<version>_<hash>_gc<configuration hash>_f0":
the version and hash of the runtime's core/psx_overlay_abi.h under
--runtime-include, and the overlay configuration hash of the game.toml as the
program's own reader computes it (psx-config-check --overlay-hash, the copy
beside this script in the toolchain folder, else in --project-root). The game
id is the game.toml's [game] id; it must be one folder name. A window whose
shard of the same name (region and CRC-32 of its bytes) is already there,
with its manifest, is skipped; so is a window without entries.

--cps is taken for the runtime's continuation mode: the shards of our
generator resume at every leader and serve both modes, so it changes nothing.

Output: a line per shard, the generator's errors as one line each, then
"PSX_SHARD_RESULT ok=N failed=N skipped=N". Exit status 0 when nothing
failed, 1 when a shard failed, 2 for a bad capture file, game.toml or
command line (one line on standard error naming the file and what is wrong;
no shard is attempted then)."""

import argparse
import base64
import binascii
import json
import os
import re
import subprocess
import sys
import tempfile
import tomllib
import zlib

SCHEMA = "tolvane overlay capture v3"
PLATFORM = "linux-x64"
RAM_SPACE = 0x800000
# The segments entries are reached through: the key of
# "dispatch_entry_segments", the address bits of the segment and the
# subfolder of its shards.
SEGMENTS = (("kuseg", 0x00000000, "seg-kuseg"), ("kseg0", 0x80000000, None), ("kseg1", 0xA0000000, "seg-kseg1"))
# Every key of a record this script reads.
KEYS = ("schema", "load_addr", "size", "guard_bytes", "bytes_b64", "seeds", "dispatch_entry_segments")
PROG = "compile_overlays"


class InputError(Exception):
    """A bad input file: one line naming it and what is wrong."""


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def complain(line):
    sys.stderr.write("%s: %s\n" % (PROG, line))
    sys.stderr.flush()


# ------------------------------------------------------------ the configuration

def tool_dir():
    # The folder the script was started from, links left unresolved: in the
    # toolchain folder that is the toolchain, not tools/ in the sources.
    return os.path.dirname(os.path.abspath(sys.argv[0] or __file__))


def config_check_tool(project_root):
    for folder in (tool_dir(), project_root):
        if folder:
            path = os.path.join(folder, "psx-config-check")
            if os.path.isfile(path) and os.access(path, os.X_OK):
                return path
    raise InputError("psx-config-check: not found beside %s%s" %
                     (tool_dir(), " or in %s" % project_root if project_root else ""))


def overlay_hash(game_toml, project_root):
    """The overlay configuration hash, eight lower-case hex digits, from the
    program's own reader."""
    tool = config_check_tool(project_root)
    try:
        r = subprocess.run([tool, "--overlay-hash", game_toml], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL)
    except OSError as e:
        raise InputError("%s: cannot run: %s" % (tool, e.strerror or e))
    text = r.stdout.strip()
    if r.returncode != 0 or not re.fullmatch(r"[0-9a-f]{8}", text):
        lines = (r.stderr.strip() or text or "exit status %d" % r.returncode).splitlines()
        raise InputError(lines[0] if lines else "%s: refused" % game_toml)
    return text


def game_id(game_toml):
    """[game] id (or [program] id): one folder name of the cache root."""
    try:
        with open(game_toml, "rb") as fh:
            doc = tomllib.load(fh)
    except OSError as e:
        raise InputError("%s: cannot read: %s" % (game_toml, e.strerror or e))
    except tomllib.TOMLDecodeError as e:
        raise InputError("%s: not valid TOML: %s" % (game_toml, e))
    table = doc.get("game", doc.get("program"))
    ident = table.get("id", "") if isinstance(table, dict) else ""
    if not isinstance(ident, str) or not ident or ident in (".", "..") or "/" in ident or "\\" in ident \
            or "\0" in ident:
        raise InputError("%s: game id %s is not one folder name" % (game_toml, json.dumps(ident)))
    return ident


def abi_folder_part(include_dir):
    """"cg<version>_<hash>" from the runtime's ABI header."""
    path = os.path.join(include_dir, "core", "psx_overlay_abi.h")
    try:
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
    except OSError as e:
        raise InputError("%s: cannot read the runtime's ABI header: %s" % (path, e.strerror or e))
    found = []
    for name in ("PSX_OVERLAY_CODEGEN_VERSION", "PSX_OVERLAY_CODEGEN_HASH"):
        m = re.search(r"^#define %s\s+(0[xX][0-9A-Fa-f]+|\d+)u?\s*$" % name, text, re.M)
        if not m:
            raise InputError("%s: no #define %s" % (path, name))
        found.append(int(m.group(1), 0))
    return "cg%d_%08x" % (found[0], found[1])


# ------------------------------------------------------------ the capture file

class Window:
    def __init__(self, index, base, data, entries):
        self.index = index
        self.base = base          # physical
        self.data = data
        self.entries = entries    # segment key -> sorted addresses in that segment
        self.crc = zlib.crc32(data) & 0xFFFFFFFF


def hex_address(value, where):
    if not isinstance(value, str) or not re.fullmatch(r"0[xX][0-9A-Fa-f]{1,8}", value):
        raise InputError("%s: %s is not a \"0x%%08X\" address" % (where, json.dumps(value)))
    return int(value, 16)


def address_list(value, where):
    if not isinstance(value, list):
        raise InputError("%s: not an array" % where)
    return [hex_address(v, where) for v in value]


def read_captures(path):
    try:
        with open(path, "rb") as fh:
            raw = fh.read()
    except OSError as e:
        raise InputError("%s: cannot read the capture file: %s" % (path, e.strerror or e))
    try:
        doc = json.loads(raw.decode("utf-8"))
    except UnicodeDecodeError as e:
        raise InputError("%s: not valid JSON: not UTF-8 text (byte %d)" % (path, e.start))
    except json.JSONDecodeError as e:
        raise InputError("%s: not valid JSON: %s (line %d, column %d)" % (path, e.msg, e.lineno, e.colno))
    if not isinstance(doc, list):
        raise InputError("%s: not a JSON array of capture records" % path)
    windows = []
    for i, rec in enumerate(doc):
        where = "%s: record %d" % (path, i + 1)
        if not isinstance(rec, dict):
            raise InputError("%s: not a JSON object" % where)
        for key in KEYS:
            if key not in rec:
                raise InputError("%s: no \"%s\"" % (where, key))
        if rec["schema"] != SCHEMA:
            raise InputError("%s: schema %s, not \"%s\"" % (where, json.dumps(rec["schema"]), SCHEMA))
        load = hex_address(rec["load_addr"], where + ": \"load_addr\"")
        size, guard = rec["size"], rec["guard_bytes"]
        if type(size) is not int or size <= 0 or size % 4:
            raise InputError("%s: \"size\" %s is not a positive number of words in bytes" % (where, json.dumps(size)))
        if guard not in (0, 4) or type(guard) is not int:
            raise InputError("%s: \"guard_bytes\" %s is neither 0 nor 4" % (where, json.dumps(guard)))
        if load & 0xE0000000 != 0x80000000 or load & 3:
            raise InputError("%s: \"load_addr\" 0x%08X is not a word address in KSEG0" % (where, load))
        base = load & 0x1FFFFFFF
        if base + size > RAM_SPACE:
            raise InputError("%s: %d bytes at 0x%08X end past the 8 MiB of main RAM" % (where, size, load))
        text = rec["bytes_b64"]
        try:
            if not isinstance(text, str):
                raise ValueError
            data = base64.b64decode(text, validate=True)
        except (ValueError, binascii.Error):
            raise InputError("%s: \"bytes_b64\" is not base64" % where)
        if len(data) != size:
            raise InputError("%s: \"bytes_b64\" holds %d bytes, \"size\" says %d" % (where, len(data), size))
        seeds = address_list(rec["seeds"], where + ": \"seeds\"")
        segs = rec["dispatch_entry_segments"]
        if not isinstance(segs, dict):
            raise InputError("%s: \"dispatch_entry_segments\" is not an object" % where)
        entries = {}
        listed = set()
        for key, bits, _ in SEGMENTS:
            if key not in segs:
                raise InputError("%s: \"dispatch_entry_segments\" has no \"%s\"" % (where, key))
            addrs = address_list(segs[key], "%s: \"dispatch_entry_segments\".%s" % (where, key))
            if addrs:
                entries[key] = set(addrs)
            listed.update(a & 0x1FFFFFFF for a in addrs)
        for s in seeds:
            if s & 0x1FFFFFFF not in listed:
                entries.setdefault("kseg0", set()).add(0x80000000 | (s & 0x1FFFFFFF))
        windows.append(Window(i + 1, base, data, {k: sorted(v) for k, v in entries.items()}))
    return windows


# ------------------------------------------------------------ the shards

def shard_folder(args, ident, config_folder, seg_dir):
    parts = [args.out_dir, ident, args.compiler, PLATFORM, config_folder]
    if seg_dir:
        parts.append(seg_dir)
    return os.path.join(*parts)


def run_generator(args, ident, config_hash, window, key, bits, work):
    """(ok, line): the generator's summary line or its error."""
    image = os.path.join(work, "window_%d_%s.bin" % (window.index, key))
    with open(image, "wb") as fh:
        fh.write(window.data)
    argv = [sys.executable, args.recompiler, "shard", "--image", image, "--load-address",
            "0x%08X" % (bits | window.base), "--out-dir", args.out_dir, "--game-id", ident, "--config-hash",
            config_hash, "--compiler", args.compiler, "--runtime-include", args.runtime_include]
    cc = args.gcc if args.compiler == "gcc" else args.tcc
    if cc:
        argv += ["--cc", cc]
    for e in window.entries[key]:
        argv += ["--entry", "0x%08X" % e]
    try:
        r = subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    except OSError as e:
        return False, "%s: cannot run: %s" % (args.recompiler, e.strerror or e)
    out = [l for l in (r.stdout + r.stderr).splitlines() if l.strip()]
    if r.returncode == 0:
        return True, next((l for l in out if l.startswith("shard: ")), out[-1] if out else "shard written")
    return False, (out[-1] if out else "%s exited %d" % (args.recompiler, r.returncode))


def parse_args(argv):
    ap = argparse.ArgumentParser(prog="compile_overlays.py",
                                 description="turn a capture file into overlay shards")
    ap.add_argument("--captures", required=True, help="the capture file")
    ap.add_argument("--game-toml", required=True, help="the game's game.toml")
    ap.add_argument("--recompiler", required=True, help="the code generator (its shard subcommand)")
    ap.add_argument("--runtime-include", required=True, help="the folder holding the runtime's core/ headers")
    ap.add_argument("--project-root", default="", help="the toolchain folder")
    ap.add_argument("--out-dir", required=True, help="the overlay cache root")
    ap.add_argument("--cps", action="store_true", help="the runtime runs translated code in continuation mode")
    ap.add_argument("--compiler", choices=["gcc", "tcc"], default="gcc")
    ap.add_argument("--gcc", help="the gcc binary")
    ap.add_argument("--tcc", help="the tcc binary")
    return ap.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    try:
        config_hash = overlay_hash(args.game_toml, args.project_root)
        ident = game_id(args.game_toml)
        config_folder = "%s_gc%s_f0" % (abi_folder_part(args.runtime_include), config_hash)
        windows = read_captures(args.captures)
    except InputError as e:
        complain(str(e))
        return 2

    ok = failed = skipped = 0
    with tempfile.TemporaryDirectory(prefix="compile-overlays-") as work:
        for w in windows:
            if not w.entries:
                say("window 0x%08X (%d bytes): no entry, skipped" % (0x80000000 | w.base, len(w.data)))
                skipped += 1
                continue
            for key, bits, seg_dir in SEGMENTS:
                if key not in w.entries:
                    continue
                label = "window 0x%08X (%d bytes, %s)" % (bits | w.base, len(w.data), key.upper())
                stem = os.path.join(shard_folder(args, ident, config_folder, seg_dir),
                                    "%08X_%08X" % (w.base, w.crc))
                if os.path.isfile(stem + ".so") and os.path.isfile(stem + ".ranges"):
                    say("%s: %s.so is there, skipped" % (label, stem))
                    skipped += 1
                    continue
                good, line = run_generator(args, ident, config_hash, w, key, bits, work)
                if good:
                    ok += 1
                    say("%s: %s" % (label, line))
                else:
                    failed += 1
                    complain("%s: %s" % (label, line))
    say("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u" % (ok, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
