"""The generate subcommand: translate a BIOS image and the game's boot
executable into their code and dispatch units."""

import hashlib
import os
import struct
import zlib

from . import check_tables, config, discovery, mips, tables
from .config import ConfigError
from .disc import DiscError, read_boot_executable
from .image import Region, ROM_PHYS, ROM_SIZE, KSEG0, KSEG1, PHYS

BIOS_SIZE = 0x80000


class InputError(Exception):
    """Bad input: exit status 2 with an error event."""


class WrongDisc(Exception):
    """The disc is not the game game.toml describes: exit status 3."""


# ------------------------------------------------------------ checksums

def image_checksums(data):
    crc = zlib.crc32(data) & 0xFFFFFFFF
    n = len(data) // 4
    wordsum = sum(struct.unpack("<%dI" % n, data[:n * 4])) & 0xFFFFFFFF
    return crc, wordsum, hashlib.sha256(data).hexdigest()


def write_atomic(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as fh:
        fh.write(text)
    os.replace(tmp, path)


def write_atomic_bytes(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as fh:
        fh.write(data)
    os.replace(tmp, path)


# ------------------------------------------------------------ PS-X EXE

class Exe:
    def __init__(self, data, name):
        if len(data) < 2052:
            raise InputError("%s: not a PS-X EXE (%d bytes, minimum 2052)" % (name, len(data)))
        if data[:8] != b"PS-X EXE":
            raise InputError("%s: not a PS-X EXE (no 'PS-X EXE' magic)" % name)
        self.pc0, self.gp0, self.t_addr, self.t_size = struct.unpack_from("<4I", data, 0x10)
        self.s_addr = struct.unpack_from("<I", data, 0x30)[0]
        if self.t_size == 0 or self.t_addr & 0x1F800000 or self.t_addr >> 29 not in (0, 4, 5):
            raise InputError("%s: load address 0x%08X / size %d is not a main-RAM image" % (name, self.t_addr, self.t_size))
        if len(data) < 2048 + self.t_size:
            raise InputError("%s: truncated PS-X EXE: header names %d bytes of text, the file holds %d"
                             % (name, self.t_size, len(data) - 2048))
        self.text = bytes(data[2048:2048 + self.t_size])


# ------------------------------------------------------------ BIOS

def _stub_targets(data):
    """Targets of the LUI/ADDIU/JR and ADDIU/JR stubs anywhere in the image
    (the exception vector and the call trampolines are copied from such
    stubs)."""
    out = []
    n = len(data) // 4
    words = struct.unpack("<%dI" % n, data[:n * 4])
    for k in range(n - 3):
        w0, w1, w2, w3 = words[k:k + 4]
        if w0 >> 26 == 0x0F and w0 >> 21 & 31 == 0:
            r = (w0 >> 16) & 31
            if w1 >> 26 == 0x09 and (w1 >> 21) & 31 == r and (w1 >> 16) & 31 == r \
                    and w2 == (r << 21 | 8) and w3 == 0 and r:
                out.append(((w0 << 16) + mips.sext16(w1)) & 0xFFFFFFFF)
        if w0 >> 26 == 0x09 and (w0 >> 21) & 31 == 0:
            r = (w0 >> 16) & 31
            if r and w1 == (r << 21 | 8) and w2 == 0:
                out.append(mips.sext16(w0) & 0xFFFFFFFF)
    return out


def bios_regions(profile, data):
    regions = []
    rom = Region("rom", ROM_PHYS, ROM_PHYS + ROM_SIZE, data, 0, seg=KSEG1, name="rom")
    regions.append(rom)
    if profile.kernel:
        k = profile.kernel
        regions.append(Region("kernel", k.ram_lo, k.ram_hi, data, k.rom_lo - ROM_PHYS, rom_src=k.rom_lo,
                              seg=k.seg, name="kernel"))
    if profile.shell:
        s = profile.shell
        regions.append(Region("shell", s.ram_lo, s.ram_hi, data, s.rom_lo - ROM_PHYS, rom_src=s.rom_lo,
                              seg=s.seg, name="shell"))
    return regions


def _map_root(profile, addr):
    """A ROM address inside copied code stands for the code's RAM form."""
    p = addr & PHYS
    for c in (profile.kernel, profile.shell):
        if c and c.rom_lo <= p < c.rom_hi:
            return c.seg | (c.ram_lo + p - c.rom_lo)
    return addr


def _apply_patches(regions, patches, strict, progress, placed=None):
    """Applies the patches that fall in the regions; returns the kernel's
    patched ranges. placed collects the ids of the patches that found their
    code (patches the image refuses count too: they were reported)."""
    ranges = []
    for pt in patches:
        p = pt.address & PHYS
        for r in regions:
            if r.exec_lo <= p < r.exec_hi:
                if placed is not None:
                    placed.add(pt.id)
                have = r.raw_word(p)
                if have != pt.expected:
                    msg = ("patch '%s' at 0x%08X expects 0x%08X, the image holds 0x%08X"
                           % (pt.id, pt.address, pt.expected, have))
                    if strict:
                        raise InputError(msg)
                    progress.log(msg + "; patch skipped")
                    continue
                r.patches[p] = pt.replacement
                if r.kind == "kernel":
                    ranges.append((p, p + 4))
    return sorted(set(ranges))


def check_patches_placed(patches, placed, strict, progress):
    """A patch that lies in no translated code (the game's text or the
    BIOS's RAM kernel) is refused when strict, else reported."""
    for pt in patches:
        if pt.id in placed:
            continue
        msg = "patch '%s' at 0x%08X lies in no translated code (the game's text or the BIOS kernel)" % (
            pt.id, pt.address)
        if strict:
            raise InputError(msg)
        progress.log(msg + "; patch skipped")


def translate_bios(bios_path, profile, patches, strict, out_dir, progress, pct0=0.05, pct1=0.45, placed=None):
    with open(bios_path, "rb") as fh:
        data = fh.read()
    if len(data) != BIOS_SIZE:
        raise InputError("%s: BIOS image of %d bytes; a BIOS image is exactly 524288 bytes" % (bios_path, len(data)))
    regions = bios_regions(profile, data)
    # game.toml's patches reach the BIOS only in its RAM kernel: the shell
    # window's RAM holds the game's code once the game runs.
    patch_ranges = _apply_patches([r for r in regions if r.kind == "kernel"], patches, strict, progress, placed)
    roots = [0xBFC00000, 0xBFC00180]
    roots += [_map_root(profile, a) for a in _stub_targets(data)]
    for table, count in profile.vectors:
        for k in range(count):
            off = (table & PHYS) - ROM_PHYS + 4 * k
            if 0 <= off <= len(data) - 4:
                roots.append(_map_root(profile, struct.unpack_from("<I", data, off)[0]))
    roots += [_map_root(profile, a) for a in profile.seeds]
    if profile.kernel:
        roots.append(profile.kernel.seg | profile.kernel.ram_lo)
    progress.phase("discover", pct0, "Discovering the code of the BIOS image %s" % profile.name)

    def note(rounds, n):
        progress.log("BIOS discovery round %d: %d functions" % (rounds, n))

    funcs = discovery.discover_image(regions, roots, True, note)
    good = [f for f in funcs.values() if not f.untranslatable]
    stubs = [(f.region, f.entry) for f in funcs.values() if f.untranslatable]
    extra = []
    for a in profile.extra_entries:
        k = profile.kernel
        if k and k.ram_lo <= (a & PHYS) < k.ram_hi:
            alias = Region("kernel", k.ram_lo, k.ram_hi, data, k.rom_lo - ROM_PHYS, rom_src=k.rom_lo,
                           seg=a & 0xE0000000, name="kernel alias")
            alias.patches = regions[1].patches
            ents = set(f.entry & PHYS | alias.seg for f in good if f.region.kind == "kernel")
            f = discovery.discover_function(alias, [a], ents, lambda x: True)
            if not f.untranslatable:
                extra.append((f, "%s_func_%08X" % (profile.name, a)))
    progress.phase("emit", (pct0 + pct1) / 2, "Writing the BIOS units of %s (%d functions)" % (profile.name, len(good)))
    unit = tables.BiosUnit(profile.name, profile, data, good, stubs, patch_ranges, extra)
    unit.build()
    sums = image_checksums(data)
    full = os.path.join(out_dir, "%s_full.c" % profile.name)
    disp = os.path.join(out_dir, "%s_dispatch.c" % profile.name)
    write_atomic(full, unit.full_unit())
    write_atomic(disp, unit.dispatch_unit(sums))
    write_registry(out_dir)
    progress.log("BIOS %s: %d functions, %d dispatch rows, %d kernel bodies"
                 % (profile.name, len(good) + len(stubs), len(unit.rows), len(unit.bodies)))
    return full, disp


def write_registry(out_dir):
    names = []
    for fn in sorted(os.listdir(out_dir)):
        if fn.endswith("_dispatch.c"):
            n = fn[:-len("_dispatch.c")]
            with open(os.path.join(out_dir, fn), encoding="utf-8") as fh:
                if "%s_psx_bios_backend" % n in fh.read():
                    names.append(n)
    write_atomic(os.path.join(out_dir, "psx_bios_builtin_registry.c"), tables.registry_unit(names))


def find_bios_profile(bios_path, cfg):
    """The profile of an image: SCPH-1001 by its CRC, a profile file beside
    the image or named by game.toml, OpenBIOS by name, else a profile with
    no copied code."""
    with open(bios_path, "rb") as fh:
        data = fh.read()
    if zlib.crc32(data) & 0xFFFFFFFF == config.SCPH1001_CRC:
        return config.builtin_profile("SCPH1001")
    beside = os.path.splitext(bios_path)[0] + ".toml"
    for cand in (beside, cfg.bios_config if cfg else None):
        if cand and os.path.isfile(cand):
            return config.load_bios_profile(cand)
    stem = os.path.splitext(os.path.basename(bios_path))[0]
    if "openbios" in stem.lower():
        return config.builtin_profile("OpenBIOS")
    return config.BiosProfile(config.c_identifier(stem), stem.upper())


def default_bios(root):
    """The BIOS image kept beside the program: OpenBIOS when its image is
    there, else our own BIOS from the build tree. Either is emitted as the
    OpenBIOS backend."""
    for rel in ("openbios.bin", "bios/openbios.bin", "assets/bios/openbios.bin"):
        p = os.path.join(root, rel)
        if os.path.isfile(p):
            return p, "OpenBIOS"
    for d in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        p = os.path.join(root, d, "guest", "kit_bios.bin")
        if d.startswith("build") and os.path.isfile(p) and os.path.getsize(p) == BIOS_SIZE:
            return p, "our own BIOS"
    return None, None


def check_emitted(progress, bios_dir, bios_image=None, game_dispatch=None):
    """Checks the units just written; their problems (the first 20) are
    reported and fail the command."""
    progress.phase("check", 0.95, "Checking the emitted tables")
    problems = check_tables.check_tree(bios_dir, None, bios_image=bios_image, game_dispatch=game_dispatch)
    if problems:
        for p in problems[:20]:
            progress.error(p)
        raise RuntimeError("the emitted tables failed their check (%d problems)" % len(problems))


def run_bios(args, progress):
    """The bios subcommand: only the BIOS image's units, into --out."""
    if not os.path.isfile(args.bios):
        raise InputError("%s: BIOS image not found" % args.bios)
    profile = find_bios_profile(args.bios, None)
    progress.log("translating %s (%s)" % (args.bios, profile.image_id))
    translate_bios(args.bios, profile, [], True, args.out, progress)
    check_emitted(progress, args.out, bios_image=args.bios)
    progress.phase("done", 1.0, "BIOS translation complete")
    return 0


# ------------------------------------------------------------ game

def translate_every():
    """TOLVANE_TRANSLATE_EVERY=n (n > 1) translates only every n-th game
    function; a test setting, 1 when unset or empty. Anything but a whole
    number of 1 or more is refused (a mistyped value would otherwise
    translate every function without a word)."""
    text = os.environ.get("TOLVANE_TRANSLATE_EVERY", "").strip()
    if not text:
        return 1
    if not (text.isascii() and text.isdigit()) or int(text) < 1:
        raise InputError("TOLVANE_TRANSLATE_EVERY=%r: expected a whole number of 1 or more "
                         "(n translates every n-th game function)" % os.environ["TOLVANE_TRANSLATE_EVERY"])
    return int(text)


def translate_game(exe, title, cfg, stem, dispatch_name, out_dir, progress, pct0=0.5, pct1=0.9, placed=None):
    load = exe.t_addr
    text_size = (exe.t_size + 3) & ~3
    region = Region("game", load & PHYS, (load & PHYS) + text_size, exe.text, 0, seg=KSEG0, name="game")
    _apply_patches([region], cfg.patches, cfg.strict, progress, placed)
    if cfg.ws_sites.any():
        region.ws_sites = cfg.ws_sites
    roots = [KSEG0 | (exe.pc0 & PHYS)]
    for s in config.read_seeds(cfg.seeds):
        if region.contains(s):
            roots.append(KSEG0 | (s & PHYS))
    progress.phase("discover", pct0, "Discovering the code of %s" % title)
    funcs = discovery.discover_image([region], roots, cfg.discovery == "whole-image")
    entries = set(funcs)

    def is_code(a):
        w = region.word(a)
        return w is not None and mips.looks_like_code(w)

    good = {e: f for e, f in funcs.items() if not f.untranslatable}
    bodies = discovery.group_overlaps(good, entries, is_code)
    every = translate_every()
    if every > 1:
        # For tests of the mixed dispatch: only every n-th body is
        # translated; the others have no rows and run in the interpreter.
        bodies = [b for k, b in enumerate(sorted(bodies, key=lambda b: b.entry)) if k % every == 0]
        progress.log("translating every %d. function only (TOLVANE_TRANSLATE_EVERY)" % every)
    stubs = [e for e, f in funcs.items() if f.untranslatable]
    progress.phase("emit", (pct0 + pct1) / 2, "Writing the game units (%d functions)" % len(entries))
    text_lo = load & PHYS
    unit = tables.GameUnit(title, bodies, stubs, text_lo, text_lo + text_size - 1)
    unit.build()
    disp = os.path.join(out_dir, dispatch_name)
    full = disp[:-len("_dispatch.c")] + "_full.c" if disp.endswith("_dispatch.c") else \
        os.path.join(out_dir, "%s_full.c" % stem)
    write_atomic(full, unit.full_unit())
    write_atomic(disp, unit.dispatch_unit())
    progress.log("game %s: %d functions (%d shared bodies), %d dispatch rows, %d code ranges"
                 % (title, len(entries), sum(1 for b in bodies if len(b.entries) > 1),
                    len(unit.rows), len(unit.ranges)))
    return full, disp


# ------------------------------------------------------------ the command

def run_generate(args, progress):
    root = os.path.abspath(args.project_root or ".")
    cfg_path = args.config if os.path.isabs(args.config) else os.path.join(root, args.config)
    progress.phase("config", 0.02, "Reading %s" % cfg_path)
    cfg = config.load_game_config(cfg_path)
    translate_every()  # a bad setting is refused before any work is done
    want = cfg.exe_written.replace("\\", "/").rsplit("/", 1)[-1]

    # The boot executable: from the disc when one is given.
    if args.disc:
        progress.phase("disc", 0.02, "Reading SYSTEM.CNF of %s" % args.disc)
        boot_name, exe_bytes = read_boot_executable(args.disc)
        if boot_name.upper() != want.upper():
            raise WrongDisc("%s boots %s, but %s describes the game by %s"
                            % (args.disc, boot_name, cfg_path, want))
        exe_label = "%s on %s" % (boot_name, args.disc)
    else:
        if not os.path.isfile(cfg.exe):
            raise InputError("%s: the executable named by %s is missing" % (cfg.exe, cfg_path))
        with open(cfg.exe, "rb") as fh:
            exe_bytes = fh.read()
        exe_label = cfg.exe
    exe = Exe(exe_bytes, exe_label)

    # The BIOS: the one given, else the one kept beside the program.
    bios_dir = os.path.join(root, "tolvane", "generated")
    if args.bios:
        if not os.path.isfile(args.bios):
            raise InputError("%s: BIOS image not found" % args.bios)
        size = os.path.getsize(args.bios)
        if size != BIOS_SIZE:
            raise InputError("%s: BIOS image of %d bytes; a BIOS image is exactly 524288 bytes" % (args.bios, size))
        bios, which = args.bios, "the given BIOS"
    else:
        bios, which = default_bios(root)
    placed = set()
    if bios:
        profile = find_bios_profile(bios, cfg)
        if not args.bios:
            # The BIOS kept beside the program stands as the open BIOS: the
            # host and the program's registry know it by that name, as the
            # image the program ships (bundled), which the build then puts
            # beside it from tolvane/generated/openbios.bin.
            profile.name = "OpenBIOS"
            profile.bundled = True
        progress.log("translating %s (%s): %s" % (which, profile.image_id, bios))
        translate_bios(bios, profile, cfg.patches, cfg.strict, bios_dir, progress, placed=placed)
        shipped = os.path.join(bios_dir, "openbios.bin")
        if profile.bundled:
            with open(bios, "rb") as fh:
                write_atomic_bytes(shipped, fh.read())
        elif os.path.exists(shipped):
            os.remove(shipped)
    else:
        progress.log("no BIOS image beside the program; the BIOS units are left as they are")

    stem = cfg.out_stem
    dispatch_name = args.gen_marker or ("%s_dispatch.c" % stem)
    translate_game(exe, want, cfg, stem, dispatch_name, cfg.out_dir, progress, placed=placed)
    check_patches_placed(cfg.patches, placed, cfg.strict, progress)

    check_emitted(progress, bios_dir if bios else None, bios_image=bios,
                  game_dispatch=os.path.join(cfg.out_dir, dispatch_name))
    progress.phase("done", 1.0, "Generate complete")
    return 0
