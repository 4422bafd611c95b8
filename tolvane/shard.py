"""The shard subcommand: code that the game loads into RAM, translated into
an overlay shard and its provenance manifest in the overlay cache.

From a code image (its raw bytes), the address it is loaded at (the segment
bits name the segment its functions are entered through: KSEG0, KUSEG or
KSEG1) and seed entries, the functions inside the image are discovered as
for the game's RAM code and written as one C unit in the shard mode of
core/psx_runtime.h: overlay_abi, overlay_init and overlay_flush_cycles from
core/psx_overlay_shard.h, overlay_pair_id, and one exported func_XXXXXXXX
per function, named by its entry in the image's segment, resuming at any of
its leaders. The unit is compiled with gcc or tcc into

    <cache root>/<game id>/<gcc|tcc>/linux-x64/<configuration folder>/[seg-kuseg|seg-kseg1/]
        RRRRRRRR_TTTTTTTT.so       region: the image's physical base; tag: its CRC-32
        RRRRRRRR_TTTTTTTT.ranges   the manifest

The manifest (read by overlays/overlay_manifest.cpp):

    # tolvane overlay provenance hosted-v1
    S <segment>            only for KUSEG (0) and KSEG1 (A0000000)
    P <pair id>            what overlay_pair_id returns
    F <entry> <crc>        per function: the CRC-32 of the bytes of its ranges in order
    R <start> <length>     its code, as KSEG0 addresses; at most 16

A function whose code needs more than 16 ranges, and a seed whose code
cannot run, are left out and counted. Both files are written under
temporary names in their folder and renamed, the shard first: a scan never
finds a manifest without its shard."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import zlib

from . import config, discovery, emitter
from .image import Region, KSEG0, KSEG1, PHYS

MAX_RANGES = 16
RAM_SPACE = 0x800000          # the 8 MiB of main RAM addresses a manifest may name
PLATFORM = "linux-x64"
HEADER_LINE = "# tolvane overlay provenance hosted-v1"
SEGMENTS = {0x00000000: ("KUSEG", "seg-kuseg"), KSEG0: ("KSEG0", None), KSEG1: ("KSEG1", "seg-kseg1")}
FLAGS = {
    "gcc": ["-std=c11", "-O2", "-shared", "-fPIC", "-fvisibility=hidden"],
    "tcc": ["-std=c11", "-shared"],
}


class ShardError(Exception):
    """Bad input or a failed build: one line naming the file and what is wrong."""

    def __init__(self, message, status=2):
        super().__init__(message)
        self.status = status


def parse_hex32(text, what):
    t = text.strip()
    body = t[2:] if t[:2].lower() == "0x" else t
    if not body or len(body) > 8 or not re.fullmatch(r"[0-9A-Fa-f]+", body):
        raise ShardError("%s '%s': not a 32-bit hex value" % (what, text))
    return int(body, 16)


def abi_constants(include_dir):
    """The code generator's version and hash that name the configuration
    folder, read from the runtime's ABI header the shard is compiled with."""
    path = os.path.join(include_dir, "core", "psx_overlay_abi.h")
    try:
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
    except OSError as e:
        raise ShardError("%s: cannot read the runtime's ABI header: %s" % (path, e.strerror or e))
    found = {}
    for name in ("PSX_OVERLAY_CODEGEN_VERSION", "PSX_OVERLAY_CODEGEN_HASH"):
        m = re.search(r"^#define %s\s+(0[xX][0-9A-Fa-f]+|\d+)u?\s*$" % name, text, re.M)
        if not m:
            raise ShardError("%s: no #define %s" % (path, name))
        found[name] = int(m.group(1), 0)
    return found["PSX_OVERLAY_CODEGEN_VERSION"], found["PSX_OVERLAY_CODEGEN_HASH"]


def config_folder_name(version, codegen_hash, config_hash):
    return "cg%d_%08x_gc%08x_f0" % (version, codegen_hash, config_hash)


def shard_folder(root, game_id, compiler, config_folder, seg):
    parts = [root, game_id, compiler, PLATFORM, config_folder]
    if SEGMENTS[seg][1]:
        parts.append(SEGMENTS[seg][1])
    return parts


def make_folders(parts):
    """The folder of the joined parts, its missing folders (the cache root's
    too) created one by one, each 0755."""
    target = os.path.abspath(os.path.join(*parts))
    missing = []
    path = target
    while not os.path.isdir(path) and os.path.dirname(path) != path:
        if os.path.lexists(path):
            raise ShardError("%s: not a folder" % path, 1)
        missing.append(path)
        path = os.path.dirname(path)
    for path in reversed(missing):
        try:
            os.mkdir(path, 0o755)
            os.chmod(path, 0o755)
        except OSError as e:
            raise ShardError("%s: cannot create the folder: %s" % (path, e.strerror or e), 1)
    return target


# ------------------------------------------------------------ the image

class CodeImage:
    def __init__(self, path, load_address):
        try:
            with open(path, "rb") as fh:
                self.data = fh.read()
        except FileNotFoundError:
            raise ShardError("%s: code image not found" % path)
        except OSError as e:
            raise ShardError("%s: cannot read the code image: %s" % (path, e.strerror or e))
        self.path = path
        seg = load_address & 0xE0000000
        if seg not in SEGMENTS:
            raise ShardError("%s: load address 0x%08X is in no segment of main RAM code (KUSEG 0x0..., "
                             "KSEG0 0x8..., KSEG1 0xA...)" % (path, load_address))
        if load_address & 3:
            raise ShardError("%s: load address 0x%08X is not word-aligned" % (path, load_address))
        if not self.data:
            raise ShardError("%s: the code image is empty" % path)
        self.seg = seg
        self.base = load_address & PHYS
        if self.base + len(self.data) > RAM_SPACE:
            raise ShardError("%s: %d bytes at 0x%08X end past the 8 MiB of main RAM (0x%08X)"
                             % (path, len(self.data), load_address, KSEG0 | RAM_SPACE))
        self.size = len(self.data) & ~3
        self.crc = zlib.crc32(self.data) & 0xFFFFFFFF
        self.region = Region("game", self.base, self.base + self.size, self.data, 0, seg=seg, name="overlay")

    def entry(self, addr, origin):
        """An entry as written, checked against the image."""
        if addr & 0xE0000000 != self.seg:
            raise ShardError("%s: entry 0x%08X is not in the image's segment %s (the image is loaded at 0x%08X)"
                             % (origin, addr, SEGMENTS[self.seg][0], self.seg | self.base))
        if addr & 3:
            raise ShardError("%s: entry 0x%08X is not word-aligned" % (origin, addr))
        if not self.base <= addr & PHYS < self.base + self.size:
            raise ShardError("%s: entry 0x%08X lies outside the image (0x%08X-0x%08X)"
                             % (origin, addr, self.seg | self.base, (self.seg | self.base) + self.size - 1))
        return addr

    def bytes_at(self, addr, length):
        off = (addr & PHYS) - self.base
        return self.data[off:off + length]


# ------------------------------------------------------------ manifest and unit

def manifest_records(image, funcs):
    """(records, skipped): per function its entry, CRC and KSEG0 ranges, in
    entry order; functions past 16 ranges are left out."""
    records = []
    skipped = []
    for f in sorted(funcs, key=lambda f: f.entry):
        ranges = [(KSEG0 | (s & PHYS), n) for s, n in f.code_ranges()]
        if len(ranges) > MAX_RANGES:
            skipped.append(f.entry)
            continue
        crc = 0
        for s, n in ranges:
            crc = zlib.crc32(image.bytes_at(s, n), crc)
        records.append((f, f.entry, crc & 0xFFFFFFFF, ranges))
    return records, skipped


def manifest_text(seg, records):
    """The manifest and its pair id: the first 8 bytes of the SHA-256 of
    the manifest's text without its P line."""
    head = [HEADER_LINE]
    if seg != KSEG0:
        head.append("S %X" % seg)
    body = []
    for _, entry, crc, ranges in records:
        body.append("F %08X %08X" % (entry, crc))
        body.extend("R %08X %X" % (s, n) for s, n in ranges)
    without_p = "\n".join(head + body) + "\n"
    pair = int.from_bytes(hashlib.sha256(without_p.encode("ascii")).digest()[:8], "big")
    return "\n".join(head + ["P %016X" % pair] + body) + "\n", pair


def shard_unit(image, records, pair):
    out = ["/* Overlay shard of the code image %s at 0x%08X (CRC-32 %08X), %d functions.\n"
           " * Written by tolvane's code generator (tolvane/tolvane_cli.py shard); do not\n"
           " * edit: regenerate instead. */"
           % (os.path.basename(image.path), image.seg | image.base, image.crc, len(records)),
           "#define PSX_TRANSLATED_UNIT 1",
           "#define PSX_OVERLAY_SHARD 1",
           '#include "core/psx_runtime.h"',
           '#include "core/psx_overlay_shard.h"',
           "",
           "/* The pair id of the manifest beside the shard. */",
           "PSX_SHARD_EXPORT uint64_t overlay_pair_id(void) {",
           "    return UINT64_C(0x%016X);" % pair,
           "}",
           ""]
    for f, entry, _, _ in records:
        out.append(emitter.emit_function(f, "func_%08X" % entry, shard=True))
    return "\n".join(out)


# ------------------------------------------------------------ build and publish

def _compile(cc, compiler, include_dir, source, out):
    cmd = [cc] + FLAGS[compiler] + ["-I", include_dir, "-o", out, source]
    try:
        r = subprocess.run(cmd, capture_output=True, text=True)
    except OSError as e:
        raise ShardError("%s: cannot run the compiler: %s" % (cc, e.strerror or e), 1)
    if r.returncode != 0:
        first = next((l for l in (r.stderr + r.stdout).splitlines() if "error" in l), None)
        first = first or ((r.stderr + r.stdout).strip().splitlines() or ["no output"])[0]
        raise ShardError("%s: %s failed (status %d): %s" % (source, os.path.basename(cc), r.returncode, first), 1)


def _temp_name(folder, name):
    # A leading dot and the suffix keep the name outside the scan's shard
    # names (and of every .ranges lookup).
    return os.path.join(folder, ".%s.%d.tmp" % (name, os.getpid()))


def _step(path, what, fn, *args):
    try:
        fn(*args)
    except OSError as e:
        raise ShardError("%s: %s: %s" % (path, what, e.strerror or e), 1)


def _write_manifest(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as fh:
        fh.write(text)
    os.chmod(path, 0o644)


def run_shard(args):
    """Returns the summary line."""
    include_dir = os.path.abspath(args.runtime_include or
                                  os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    load = parse_hex32(args.load_address, "--load-address")
    config_hash = parse_hex32(args.config_hash, "--config-hash")
    if not args.game_id or "/" in args.game_id or args.game_id in (".", ".."):
        raise ShardError("--game-id '%s': not a folder name" % args.game_id)
    image = CodeImage(args.image, load)

    entries = [image.entry(parse_hex32(e, "--entry"), "--entry %s" % e) for e in args.entry]
    if args.seeds:
        if not os.path.exists(args.seeds):
            raise ShardError("%s: seed file not found" % args.seeds)
        try:
            seeds = config.read_seeds(args.seeds)
        except (config.ConfigError, OSError, UnicodeDecodeError) as e:
            raise ShardError(str(e))
        entries += [image.entry(s, args.seeds) for s in seeds]
    if not entries:
        raise ShardError("%s: no entry given (--entry or --seeds)" % args.image)
    cc = args.cc or shutil.which(args.compiler)
    if not cc:
        raise ShardError("%s: compiler not found (give --cc)" % args.compiler, 1)
    version, codegen_hash = abi_constants(include_dir)

    funcs = discovery.discover_image([image.region], sorted(set(entries)), args.discovery == "whole-image")
    good = [f for f in funcs.values() if not f.untranslatable]
    untranslatable = sum(1 for f in funcs.values() if f.untranslatable)
    records, past_ranges = manifest_records(image, good)
    if not records:
        raise ShardError("%s: none of its %d functions can be translated into a shard" % (args.image, len(funcs)))
    manifest, pair = manifest_text(image.seg, records)
    unit = shard_unit(image, records, pair)

    stem = "%08X_%08X" % (image.base, image.crc)
    folder = make_folders(shard_folder(args.out_dir, args.game_id, args.compiler,
                                       config_folder_name(version, codegen_hash, config_hash), image.seg))
    so_path = os.path.join(folder, stem + ".so")
    ranges_path = os.path.join(folder, stem + ".ranges")
    so_tmp = _temp_name(folder, stem + ".so")
    ranges_tmp = _temp_name(folder, stem + ".ranges")
    work = tempfile.mkdtemp(prefix="tolvane-shard-")
    try:
        source = os.path.join(work, stem + ".c")
        with open(source, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(unit)
        if args.keep_c:
            _step(args.keep_c, "cannot write the C unit", shutil.copyfile, source, args.keep_c)
        _compile(cc, args.compiler, include_dir, source, so_tmp)
        _step(so_path, "cannot write the shard", os.chmod, so_tmp, 0o755)
        _step(ranges_path, "cannot write the manifest", _write_manifest, ranges_tmp, manifest)
        # The shard first: a manifest is never seen without its shard.
        _step(so_path, "cannot put the shard in place", os.replace, so_tmp, so_path)
        _step(ranges_path, "cannot put the manifest in place", os.replace, ranges_tmp, ranges_path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        for t in (so_tmp, ranges_tmp):
            if os.path.exists(t):
                os.unlink(t)
    skipped = len(past_ranges) + untranslatable
    return "shard: %s functions=%d skipped=%d" % (so_path, len(records), skipped)
