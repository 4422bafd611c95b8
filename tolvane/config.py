"""The generator's inputs: game.toml's identity and [recompiler] tables, BIOS
profiles (a TOML description of one BIOS image) and the profiles of the two
images the runtime knows by name, and the seed files."""

import os
import re
import tomllib

from .image import ROM_PHYS


class ConfigError(Exception):
    """A bad input file; the message names the file and the problem."""


# ------------------------------------------------------------ small helpers

def parse_hex(text, field):
    """A hexadecimal configuration string, read the way strtoul(.., 16)
    reads it: blanks, a sign and 0x are accepted, reading stops at the first
    other character; the low 32 bits are kept. Anything but a string (a TOML
    integer written without quotes) is a type error."""
    if not isinstance(text, str):
        raise ConfigError("config field '%s': expected a hex string, got a TOML %s (%s)"
                          % (field, type(text).__name__.replace("int", "integer"), text))
    s = text
    k = 0
    while k < len(s) and s[k] in " \t\n\r\f\v":
        k += 1
    neg = False
    if k < len(s) and s[k] in "+-":
        neg = s[k] == "-"
        k += 1
    if s[k:k + 2] in ("0x", "0X") and k + 2 < len(s) and s[k + 2] in "0123456789abcdefABCDEF":
        k += 2
    j = k
    while j < len(s) and s[j] in "0123456789abcdefABCDEF":
        j += 1
    if j == k:
        raise ConfigError("config field '%s': expected hex string, got '%s' (stoul)" % (field, s))
    v = int(s[k:j], 16)
    if v >> 64:
        raise ConfigError("config field '%s': expected hex string, got '%s' (stoul)" % (field, s))
    if neg:
        v = (-v) & 0xFFFFFFFFFFFFFFFF
    return v & 0xFFFFFFFF


def find_project_root(config_path):
    start = os.path.dirname(os.path.abspath(config_path))
    d = start
    for _ in range(8):
        for marker in (".gitignore", ".git", "CMakeLists.txt"):
            if os.path.exists(os.path.join(d, marker)):
                return d
        parent = os.path.dirname(d)
        if parent == d:
            break
        d = parent
    return start


def host_resolve(base, path):
    p = path if os.path.isabs(path) else os.path.join(base, path)
    return os.path.abspath(p) if not os.path.isabs(p) else p


def derive_out_stem(name):
    if name.lower().endswith(".bin") or name.lower().endswith(".exe"):
        return name[:-4]
    return name


def c_identifier(text):
    s = re.sub(r"[^A-Za-z0-9_]", "_", text)
    if not s or s[0].isdigit():
        s = "B" + s
    return s


def _load_toml(path, what):
    if not os.path.exists(path):
        raise ConfigError("%s not found: %s" % (what, path))
    try:
        with open(path, "rb") as fh:
            return tomllib.load(fh)
    except tomllib.TOMLDecodeError as e:
        raise ConfigError("TOML syntax error in %s: %s" % (path, e))
    except OSError as e:
        raise ConfigError("%s: %s" % (path, e.strerror))


def _typed(table, key, typ, path, where):
    v = table.get(key)
    if v is not None and not isinstance(v, typ):
        raise ConfigError("%s: %s '%s' has the wrong type" % (path, where, key))
    return v


# ---------------------------------------------------------------- game.toml

class Patch:
    def __init__(self, pid, address, expected, replacement, note):
        self.id, self.address, self.expected, self.replacement, self.note = pid, address, expected, replacement, note


class GameConfig:
    pass


def load_game_config(path):
    path = os.path.abspath(path)
    if not os.path.exists(path):
        raise ConfigError("game config not found: %s" % path)
    doc = _load_toml(path, "game config")
    cfg = GameConfig()
    cfg.config_path = path
    cfg.project_root = find_project_root(path)
    game = doc.get("game") if isinstance(doc.get("game"), dict) else doc.get("program")
    if not isinstance(game, dict):
        raise ConfigError("%s: missing [game] (or [program]) block" % path)
    cfg.name = _typed(game, "name", str, path, "[game]")
    if cfg.name is None:
        raise ConfigError("%s: [game] missing 'name' field" % path)
    exe = game.get("exe", game.get("rom"))
    if exe is None:
        raise ConfigError("%s: [game] missing 'exe' or 'rom' field" % path)
    if not isinstance(exe, str):
        raise ConfigError("%s: [game] 'exe' must be a string" % path)
    cfg.exe_written = exe
    cfg.exe = host_resolve(cfg.project_root, exe)
    for key in ("load_address", "entry_pc", "text_size", "stack_base"):
        v = game.get(key)
        setattr(cfg, key, parse_hex(v, "game." + key) if v is not None else None)
    discs = game.get("discs")
    if discs is None and game.get("disc") is not None:
        discs = [game.get("disc")]
    cfg.discs = [host_resolve(cfg.project_root, d) for d in (discs or [])]
    cfg.disc_serials = list(game.get("disc_serials", []))

    rec = doc.get("recompiler")
    if not isinstance(rec, dict):
        raise ConfigError("%s: missing [recompiler] block" % path)
    if "seeds" not in rec:
        raise ConfigError("%s: [recompiler] missing 'seeds' field" % path)
    cfg.seeds = host_resolve(cfg.project_root, rec["seeds"])
    cfg.bios_config = host_resolve(cfg.project_root, rec["bios_config"]) if rec.get("bios_config") else None
    cfg.out_dir = host_resolve(cfg.project_root, rec.get("out_dir", "generated"))
    cfg.strict = rec.get("strict", True)
    cfg.discovery = rec.get("discovery", "whole-image")
    if cfg.discovery not in ("whole-image", "reachable"):
        raise ConfigError("%s: [recompiler].discovery must be 'whole-image' or 'reachable'" % path)
    base = exe.replace("\\", "/").rsplit("/", 1)[-1]
    cfg.out_stem = rec.get("out_stem", derive_out_stem(base))
    cfg.patches = _read_patches(rec.get("patch", []), path)
    cfg.ws_sites = read_widescreen_sites(doc, path)
    return cfg


def _read_patches(entries, path):
    out, ids, physs = [], set(), set()
    for e in entries:
        for key in ("id", "address", "expected", "replacement"):
            if key not in e:
                raise ConfigError("%s: [[recompiler.patch]] missing '%s'" % (path, key))
        pid = e["id"]
        addr = parse_hex(e["address"], "recompiler.patch.address")
        exp = parse_hex(e["expected"], "recompiler.patch.expected")
        rep = parse_hex(e["replacement"], "recompiler.patch.replacement")
        if pid == "":
            raise ConfigError("recompiler.patch.id must not be empty")
        if addr & 3:
            raise ConfigError("%s: recompiler patch '%s' address 0x%08X is not instruction-aligned" % (path, pid, addr))
        if pid in ids:
            raise ConfigError("%s: duplicate [[recompiler.patch]] id '%s'" % (path, pid))
        p = addr & 0x1FFFFFFF
        if p in physs:
            raise ConfigError("%s: duplicate [[recompiler.patch]] physical address 0x%08X "
                              "(KUSEG/KSEG aliases are one site)" % (path, p))
        ids.add(pid)
        physs.add(p)
        out.append(Patch(pid, addr, exp, rep, e.get("note", "")))
    return out


# ------------------------------------------------- widescreen cull sites

# The explicit site lists of [widescreen.cull] whose instructions the
# translated code widens (the keys of game.toml).
WS_SITE_LISTS = ("bias_sites", "slti_sites", "range_sites", "bias_lower_sites", "slti_lower_sites",
                 "negsub_sites", "vxrange_sites", "depth_sites", "plane_nx_sites", "xclip_load_sites",
                 "bltz_sites", "bgez_sites", "branch_keep_sites", "clip_edge_x_load_sites")


# The runtime keeps the first 16 backdrop x sites of [widescreen.backdrop].
WS_BACKDROP_SITES_MAX = 16


class WidescreenSites:
    """The guest instruction sites of the game's cull tests and backdrops:
    per list the physical addresses, the keep sites {physical: (expected,
    result)}, the signed x-bound sites {physical: expected} and the
    backdrop x sites (physical addresses of SH instructions)."""

    def __init__(self):
        self.lists = {k: frozenset() for k in WS_SITE_LISTS}
        self.keep = {}
        self.signed_x_bound = {}
        self.backdrop_x = frozenset()

    def any(self):
        return (any(self.lists.values()) or bool(self.keep) or bool(self.signed_x_bound)
                or bool(self.backdrop_x))

    def has(self, kind, addr):
        return (addr & 0x1FFFFFFF) in self.lists[kind]


def _table(parent, key, path, where):
    t = parent.get(key)
    if t is not None and not isinstance(t, dict):
        raise ConfigError("%s: %s.%s must be a table" % (path, where, key))
    return t or {}


def _records(parent, key, path, where):
    v = parent.get(key, [])
    if not isinstance(v, list) or not all(isinstance(e, dict) for e in v):
        raise ConfigError("%s: [[%s.%s]] must be an array of tables" % (path, where, key))
    return v


def _site_list(table, key, path, where):
    v = table.get(key, [])
    if not isinstance(v, list):
        raise ConfigError("%s: %s.%s must be an array of hex strings" % (path, where, key))
    return [parse_hex(a, where + "." + key) & 0x1FFFFFFF for a in v]


def read_widescreen_sites(doc, path):
    """[widescreen.cull]'s site lists and keep records,
    [[widescreen.signed_x_bound]] and [widescreen.backdrop] x_sites, checked
    as the runtime's reader checks them: keep sites are SLT/SLTU/SLTI/SLTIU
    with a result of 0 or 1, signed bounds are LUI or ADDIU/ORI rt, $zero,
    imm with rt and imm non-zero. Of the backdrop sites only the first 16
    count, as in the runtime."""
    out = WidescreenSites()
    ws = _table(doc, "widescreen", path, "")
    cull = _table(ws, "cull", path, "widescreen")
    for key in WS_SITE_LISTS:
        out.lists[key] = frozenset(_site_list(cull, key, path, "widescreen.cull"))
    backdrop = _table(ws, "backdrop", path, "widescreen")
    out.backdrop_x = frozenset(_site_list(backdrop, "x_sites", path, "widescreen.backdrop")[:WS_BACKDROP_SITES_MAX])
    seen = set()
    for e in _records(cull, "keep", path, "widescreen.cull"):
        for k in ("address", "expected", "result"):
            if k not in e:
                raise ConfigError("%s: [[widescreen.cull.keep]] missing '%s'" % (path, k))
        addr = parse_hex(e["address"], "widescreen.cull.keep.address")
        exp = parse_hex(e["expected"], "widescreen.cull.keep.expected")
        op, funct = exp >> 26, exp & 63
        if not (op in (0x0A, 0x0B) or (op == 0 and funct in (0x2A, 0x2B))):
            raise ConfigError("%s: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU" % path)
        if e["result"] not in (0, 1) or isinstance(e["result"], bool):
            raise ConfigError("%s: [[widescreen.cull.keep]] result must be 0 or 1" % path)
        p = addr & 0x1FFFFFFF
        if p in seen:
            raise ConfigError("%s: duplicate [[widescreen.cull.keep]] address 0x%08X" % (path, addr))
        seen.add(p)
        out.keep[p] = (exp, e["result"])
    seen = set()
    for e in _records(ws, "signed_x_bound", path, "widescreen"):
        for k in ("address", "expected"):
            if k not in e:
                raise ConfigError("%s: [[widescreen.signed_x_bound]] missing '%s'" % (path, k))
        addr = parse_hex(e["address"], "widescreen.signed_x_bound.address")
        exp = parse_hex(e["expected"], "widescreen.signed_x_bound.expected")
        op = exp >> 26
        if op in (0x09, 0x0D):
            if (exp >> 21) & 31 or not (exp >> 16) & 31 or not exp & 0xFFFF:
                raise ConfigError("%s: [[widescreen.signed_x_bound]] ADDIU/ORI expected must load a non-zero "
                                  "edge from $zero into a real register" % path)
        elif op != 0x0F:
            raise ConfigError("%s: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI" % path)
        p = addr & 0x1FFFFFFF
        if p in seen:
            raise ConfigError("%s: duplicate [[widescreen.signed_x_bound]] address 0x%08X" % (path, addr))
        seen.add(p)
        out.signed_x_bound[p] = exp
    return out


def read_seeds(path):
    """Seed addresses: a file, or every .txt file of a folder; one hex
    address per line, '#' starts a comment. A missing path holds none (a
    BIOS profile's seeds must exist: see _bios_seeds)."""
    if not path or not os.path.exists(path):
        return []
    files = [path]
    if os.path.isdir(path):
        files = sorted(os.path.join(path, n) for n in os.listdir(path) if n.endswith(".txt"))
    out = []
    for fn in files:
        with open(fn, encoding="utf-8") as fh:
            for n, line in enumerate(fh, 1):
                text = line.split("#", 1)[0].strip()
                if not text:
                    continue
                try:
                    out.append(parse_hex(text.split()[0], "seed"))
                except ConfigError:
                    raise ConfigError("%s:%d: not a seed address: '%s'" % (fn, n, text))
    return out


# ------------------------------------------------------------ BIOS profiles

class Copy:
    """Code copied from ROM to RAM at boot."""

    def __init__(self, name, rom_lo, rom_hi, ram_lo, seg, ram_keys, kernel):
        self.name, self.rom_lo, self.rom_hi, self.ram_lo = name, rom_lo & 0x1FFFFFFF, rom_hi & 0x1FFFFFFF, ram_lo & 0x1FFFFFFF
        self.seg, self.ram_keys, self.kernel = seg, ram_keys, kernel

    @property
    def ram_hi(self):
        return self.ram_lo + (self.rom_hi - self.rom_lo)


class BiosProfile:
    def __init__(self, name, image_id, bundled=False, kernel=None, shell=None,
                 shell_entry_phys=0, deliver_event_ret=0, vectors=(), extra_entries=(), seeds=()):
        self.name = name
        self.image_id = image_id
        self.bundled = bundled
        self.kernel = kernel
        self.shell = shell
        self.shell_entry_phys = shell_entry_phys
        self.deliver_event_ret = deliver_event_ret
        self.vectors = list(vectors)       # (table ROM address, entry count)
        self.extra_entries = list(extra_entries)
        self.seeds = list(seeds)

    def kernel_window(self):
        if self.kernel is None:
            return 0x500, 0x500
        return self.kernel.ram_lo, self.kernel.ram_hi

    def kernel_rom_off(self):
        return self.kernel.rom_lo - ROM_PHYS if self.kernel else 0

    def shell_window(self):
        if self.shell is None:
            return 0, 0, 0
        return self.shell.ram_lo, self.shell.ram_hi, self.shell.rom_lo


SCPH1001_CRC = 0x37157331


def builtin_profile(which):
    if which == "SCPH1001":
        return BiosProfile(
            "SCPH1001", "SCPH-1001", bundled=False,
            kernel=Copy("kernel", 0x1FC10000, 0x1FC18000, 0x500, 0x80000000, True, True),
            shell=Copy("shell", 0x1FC18000, 0x1FC18000 + (0x5B000 - 0x30000), 0x30000, 0x80000000, False, False),
            shell_entry_phys=0x30000, deliver_event_ret=0x80001720, extra_entries=[0xA0000500])
    if which == "OpenBIOS":
        return BiosProfile(
            "OpenBIOS", "OPENBIOS", bundled=True,
            kernel=Copy("kernel", 0x1FC1E4D4, 0x1FC22B74, 0x500, 0x80000000, True, True),
            shell=Copy("shell", 0x1FC0A500, 0x1FC0A500 + (0x43D44 - 0x30000), 0x30000, 0x80000000, False, False),
            shell_entry_phys=0x30000, deliver_event_ret=0)
    raise KeyError(which)


def _field(table, key, path, where):
    """A required field of a profile table."""
    if key not in table:
        raise ConfigError("%s: %s is missing '%s'" % (path, where, key))
    return table[key]


def _hex_field(table, key, path, where, default=None):
    v = table.get(key, default) if default is not None else _field(table, key, path, where)
    try:
        return parse_hex(v, key)
    except ConfigError as e:
        raise ConfigError("%s: %s: %s" % (path, where, e))


def _bios_seeds(root, written, path):
    """The seeds a BIOS profile names. A BIOS image's code reached only
    through tables is found through its seeds, so a seed file or folder that
    is not there is an error; "none" (the project's way to say there are no
    seeds) holds none."""
    if not isinstance(written, str):
        raise ConfigError("%s: [recompiler] 'seeds' must be a string" % path)
    seeds = host_resolve(root, written)
    if not os.path.exists(seeds):
        if written == "none":
            return []
        raise ConfigError("%s: [recompiler] seeds: %s does not exist (write seeds = \"none\" for none)"
                          % (path, seeds))
    return read_seeds(seeds)


def load_bios_profile(path):
    """A BIOS profile file: [program] name and id, [recompiler] seeds,
    [[recompiler.bios_vectors]], [[recompiler.address_model.copy]] and
    [recompiler.runtime_exports]."""
    path = os.path.abspath(path)
    doc = _load_toml(path, "config file")
    if "runtime" in doc:
        raise ConfigError("%s: a BIOS profile has no [runtime] block" % path)
    prog = doc.get("program") if isinstance(doc.get("program"), dict) else doc.get("game")
    if not isinstance(prog, dict):
        raise ConfigError("%s: missing [program] (or [game]) block" % path)
    if "name" not in prog:
        raise ConfigError("%s: [program] missing 'name' field" % path)
    root = find_project_root(path)
    rec = doc.get("recompiler")
    if not isinstance(rec, dict):
        raise ConfigError("%s: missing [recompiler] block" % path)
    if "seeds" not in rec:
        raise ConfigError("%s: [recompiler] missing 'seeds' field" % path)
    kernel = shell = None
    model = rec.get("address_model", {})
    if "normalize_mask" in model and parse_hex(model["normalize_mask"], "address_model.normalize_mask") != 0x1FFFFFFF:
        raise ConfigError("%s: address_model.normalize_mask must be 0x1FFFFFFF" % path)
    copies = model.get("copy", [])
    if not isinstance(copies, list) or not all(isinstance(c, dict) for c in copies):
        raise ConfigError("%s: address_model.copy must be an array of tables ([[recompiler.address_model.copy]])"
                          % path)
    for c in copies:
        where = "address_model.copy '%s'" % c.get("name", "")
        key = c.get("dispatch_key")
        if key not in ("ram", "rom"):
            raise ConfigError("%s: address_model.copy '%s': dispatch_key must be \"ram\" or \"rom\", got '%s'"
                              % (path, c.get("name", ""), key))
        base = _hex_field(c, "runtime_base", path, where, "0x80000000")
        cp = Copy(c.get("name", ""), _hex_field(c, "rom_lo", path, where), _hex_field(c, "rom_hi", path, where),
                  _hex_field(c, "ram_lo", path, where),
                  (base & 0xE0000000) or 0x80000000, key == "ram", bool(c.get("kernel_bless", False)))
        if cp.rom_hi <= cp.rom_lo or not (ROM_PHYS <= cp.rom_lo and cp.rom_hi <= ROM_PHYS + 0x80000):
            raise ConfigError("%s: address_model.copy '%s': ROM range 0x%08X-0x%08X is not inside the ROM"
                              % (path, cp.name, cp.rom_lo, cp.rom_hi))
        if key == "ram" and kernel is None:
            kernel = cp
        elif key == "rom" and shell is None:
            shell = cp
    vectors = []
    for v in rec.get("bios_vectors", []):
        if not isinstance(v, dict):
            raise ConfigError("%s: bios_vectors must be an array of tables ([[recompiler.bios_vectors]])" % path)
        written = _field(v, "table_count", path, "bios_vectors")
        try:
            count = int(written) if isinstance(written, (int, str)) and not isinstance(written, bool) else -1
        except ValueError:
            count = -1
        if count < 0:
            raise ConfigError("%s: bios_vectors 'table_count' must be a count of entries, got %r" % (path, written))
        vectors.append((_hex_field(v, "table_rom_addr", path, "bios_vectors"), count))
    ex = rec.get("runtime_exports", {})
    seeds = _bios_seeds(root, rec["seeds"], path)
    extra = [parse_hex(a, "extra_entries") for a in rec.get("extra_entries", [])]
    return BiosProfile(c_identifier(prog["name"]), prog.get("id", prog["name"]),
                       bundled=bool(prog.get("bundled", False)), kernel=kernel, shell=shell,
                       shell_entry_phys=parse_hex(ex.get("shell_entry_phys", "0"), "runtime_exports.shell_entry_phys"),
                       deliver_event_ret=parse_hex(ex.get("deliver_event_ret", "0"), "runtime_exports.deliver_event_ret"),
                       vectors=vectors, extra_entries=extra, seeds=seeds)
