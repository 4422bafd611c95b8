"""The translated units: code units and dispatch units with their tables.

BIOS image "<Name>": "<Name>_full.c" (every translated function, resume
entry and untranslatable stub) and "<Name>_dispatch.c" (the sorted dispatch
table, the kernel bodies, the patch ranges, the image record, the image's
own dispatcher loop and "<Name>_psx_bios_backend"). The builtin registry
unit lists the backends. The game: "<stem>_full.c" and the dispatch unit
with k_psx_game_dispatch, its index, the code ranges and the text window.
"""

from . import emitter
from .image import PHYS, KSEG0, KSEG1, ROM_PHYS

# The start of a unit of translated code: the header's inline forms of the
# block-end helpers are asked for.
UNIT_PRELUDE = '#define PSX_TRANSLATED_UNIT 1\n#include "core/psx_runtime.h"\n'

HEADER = ("/* %s\n * Written by tolvane's code generator (tolvane/tolvane_cli.py); do not edit:\n"
          " * regenerate instead. */\n")


def _u(v):
    return "0x%08Xu" % (v & 0xFFFFFFFF)


def _array(lines, ctype, name, rows, dummy):
    """A const array; C has no empty arrays, so an empty table is one
    zeroed row with a count of 0."""
    n = len(rows)
    lines.append("const %s %s[%d] = {" % (ctype, name, max(n, 1)))
    if rows:
        lines.extend("    %s," % r for r in rows)
    else:
        lines.append("    %s," % dummy)
    lines.append("};")
    lines.append("const uint32_t %s_count = %du;" % (name, n))


# --------------------------------------------------------------- BIOS units

class BiosUnit:
    """Everything the two BIOS units are written from."""

    def __init__(self, name, profile, image_bytes, funcs, stubs, patch_ranges, extra):
        self.name = name
        self.profile = profile          # config.BiosProfile
        self.image = image_bytes
        self.funcs = funcs              # list of discovery.Function (translatable)
        self.stubs = stubs              # list of (region, exec address)
        self.patch_ranges = patch_ranges
        self.extra = extra              # list of (Function, c name) outside the table
        self.rows = []                  # (key, c name)
        self.bodies = []                # (key, lo, hi)
        self.code = []

    def build(self):
        p = self.name
        rows = {}
        kinds = {}
        bodies = {}
        code = []

        def add_row(key, cname, kind, body):
            # An address that is one function's entry and another's resume
            # point keeps the entry (both run the same code).
            old = kinds.get(key)
            if old is None or (old == "resume" and kind == "entry"):
                rows[key] = cname
                kinds[key] = kind
                if body is not None:
                    bodies[key] = body

        resumes = []
        for f in sorted(self.funcs, key=lambda f: f.region.key(f.entry)):
            r = f.region
            fname = r.func_name(p, f.entry)
            code.append(emitter.emit_function(f, fname))
            body = f.body_range() if r.kind == "kernel" else None
            add_row(r.key(f.entry), fname, "entry", body)
            for l in sorted(f.leaders):
                if l == f.entry:
                    continue
                ra = r.resume_addr(l)
                cname = "%s_cont_%08X" % (fname, ra)
                resumes.append((r.key(l), cname, fname, ra))
                add_row(r.key(l), cname, "resume", body)
        # Resume entries whose address another function's entry keeps are
        # not written: nothing could dispatch them.
        for key, cname, fname, ra in resumes:
            if rows.get(key) == cname:
                code.append(emitter.emit_resume_entry(cname, fname, ra))
        for f, cname in self.extra:
            code.append(emitter.emit_function(f, cname))
        for r, a in self.stubs:
            fname = r.func_name(p, a)
            rom = KSEG1 | (r.rom_phys(a) if r.rom_phys(a) is not None else (a & PHYS))
            code.append(emitter.emit_unknown_stub(fname, rom, r.key(a)))
            add_row(r.key(a), fname, "entry", (a & PHYS, (a & PHYS) + 4) if r.kind == "kernel" else None)
        self.rows = sorted(rows.items())
        lo, hi = self.profile.kernel_window()
        self.bodies = sorted((k, b[0], b[1]) for k, b in bodies.items() if lo <= k < hi)
        self.code = code

    def full_unit(self):
        prof = self.profile
        out = [HEADER % ("Translated code of the BIOS image %s (%s)." % (self.name, prof.image_id))]
        out.append(UNIT_PRELUDE)
        out.extend(self.code)
        return "\n".join(out)

    def dispatch_unit(self, checksums):
        p = self.name
        prof = self.profile
        crc, wordsum, sha = checksums
        lines = [HEADER % ("Dispatch table, kernel bodies, patch ranges, image record, dispatcher\n"
                           " * and backend of the BIOS image %s (%s)." % (p, prof.image_id))]
        lines.append('#include "core/psx_runtime.h"\n')
        lines.append("/* Translated functions (%s_full.c). */" % p)
        names = sorted(set(n for _, n in self.rows) | set(n for _, n in self.extra))
        lines.extend("void %s(CPUState *cpu);" % n for n in names)
        lines.append("")
        _array(lines, "PsxDispatchEntry", "%s_dispatch_table" % p,
               ["{%s, %s}" % (_u(k), n) for k, n in self.rows], "{0u, 0}")
        lines.append("")
        _array(lines, "PsxKernelBody", "%s_kernel_bodies" % p,
               ["{%s, %s, %s}" % (_u(k), _u(lo), _u(hi)) for k, lo, hi in self.bodies], "{0u, 0u, 0u}")
        lines.append("")
        _array(lines, "PsxKernelPatchRange", "%s_patch_ranges" % p,
               ["{%s, %s}" % (_u(lo), _u(hi)) for lo, hi in self.patch_ranges], "{0u, 0u}")
        lines.append("")
        klo, khi = prof.kernel_window()
        lines.append("const PsxBiosImage %s_psx_bios_image = {" % p)
        lines.append("    %s, /* kbless_ram_lo */" % _u(klo))
        lines.append("    %s, /* kbless_ram_hi */" % _u(khi))
        lines.append("    %s, /* kbless_rom_off */" % _u(prof.kernel_rom_off()))
        lines.append("    %s, /* shell_entry_phys */" % _u(prof.shell_entry_phys))
        lines.append("    %s, /* deliver_event_ret */" % _u(prof.deliver_event_ret))
        lines.append("    %s, /* size */" % _u(len(self.image)))
        lines.append("    %s, /* crc32 */" % _u(crc))
        lines.append("    %s, /* image_wordsum */" % _u(wordsum))
        lines.append('    "%s", /* sha256 */' % sha)
        lines.append('    "%s", /* image_id */' % prof.image_id)
        lines.append("    %d, /* bundled */" % (1 if prof.bundled else 0))
        lines.append("};")
        lines.append("")
        lines.append(dispatcher_source(p, prof, [(f.entry, n) for f, n in self.extra], len(self.rows)))
        lines.append("const PsxBiosBackend %s_psx_bios_backend = {" % p)
        lines.append("    &%s_psx_bios_image," % p)
        lines.append("    %s_psx_dispatch," % p)
        lines.append("    %s_psx_dispatch_call," % p)
        lines.append("    %s_kernel_bodies," % p)
        lines.append("    %du," % len(self.bodies))
        lines.append("    %s_patch_ranges," % p)
        lines.append("    %du," % len(self.patch_ranges))
        lines.append("};")
        return "\n".join(lines) + "\n"


_DISPATCHER = r"""/* Dispatcher parameters of this image (physical addresses; ends exclusive).
 * The runtime's one dispatcher loop, psx_dispatch_impl, is fed with them. */
const uint32_t @P@_kernel_key_lo = @KRAM_LO@;
const uint32_t @P@_kernel_key_hi = @KRAM_HI@;
const uint32_t @P@_kernel_rom_lo = @KROM_LO@;
const uint32_t @P@_kernel_rom_hi = @KROM_HI@;
const uint32_t @P@_shell_lo = @SHELL_LO@;
const uint32_t @P@_shell_hi = @SHELL_HI@;
const uint32_t @P@_shell_rom = @SHELL_ROM@;

static const PsxDispatcherParams @P@_dispatcher = {
    @P@_dispatch_table, @COUNT@u,
    @KRAM_LO@, @KRAM_HI@,
    @KROM_LO@, @KROM_HI@,
    @SHELL_LO@, @SHELL_HI@, @SHELL_ROM@,
    @EXTRA_ADDR@, @EXTRA_FN@,
};

void @P@_psx_dispatch(CPUState *cpu, uint32_t target) {
    psx_dispatch_impl(&@P@_dispatcher, cpu, target, 0u);
}

void @P@_psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&@P@_dispatcher, cpu, target, return_pc);
}
"""


def dispatcher_source(p, prof, extra, count):
    klo, khi = prof.kernel_window()
    krom_lo = ROM_PHYS + prof.kernel_rom_off() if prof.kernel else 0
    krom_hi = krom_lo + (khi - klo) if prof.kernel else 0
    slo, shi, srom = prof.shell_window()
    if len(extra) > 1:
        raise ValueError("the dispatcher takes one extra entry, %s has %d" % (p, len(extra)))
    ea, ef = (extra[0] if extra else (0, "0"))
    s = _DISPATCHER
    for k, v in (("@KRAM_LO@", _u(klo)), ("@KRAM_HI@", _u(khi)), ("@KROM_LO@", _u(krom_lo)),
                 ("@KROM_HI@", _u(krom_hi)), ("@SHELL_LO@", _u(slo)), ("@SHELL_HI@", _u(shi)),
                 ("@SHELL_ROM@", _u(srom)), ("@EXTRA_ADDR@", _u(ea)), ("@EXTRA_FN@", ef),
                 ("@COUNT@", "%d" % count), ("@P@", p)):
        s = s.replace(k, v)
    return s


def registry_unit(names):
    """The builtin registry: OpenBIOS, then SCPH1001, then the others."""
    order = sorted(names, key=lambda n: ({"OpenBIOS": 0, "SCPH1001": 1}.get(n, 2), n))
    lines = [HEADER % "The BIOS backends compiled into the program, in registry order."]
    lines.append('#include "core/psx_tables.h"\n')
    lines.append("#include <stddef.h>\n")
    for n in order:
        lines.append("extern const PsxBiosBackend %s_psx_bios_backend;" % n)
    lines.append("")
    lines.append("const PsxBiosBackend *const psx_bios_builtin_registry[%d] = {" % max(len(order), 1))
    lines.extend("    &%s_psx_bios_backend," % n for n in order)
    if not order:
        lines.append("    NULL,")
    lines.append("};")
    lines.append("const uint32_t psx_bios_builtin_registry_count = %du;" % len(order))
    return "\n".join(lines) + "\n"


# --------------------------------------------------------------- game units

class GameUnit:
    def __init__(self, title, bodies, stubs, text_lo, text_hi):
        self.title = title
        self.bodies = bodies      # list of discovery.Function (some with several entries)
        self.stubs = stubs        # exec addresses of untranslatable entries
        self.text_lo = text_lo    # physical, inclusive
        self.text_hi = text_hi
        self.rows = []            # (guest, resume, first_range, range_count, fn)
        self.ranges = []
        self.code = []
        self.protos = []

    def build(self):
        entries = {}
        for f in self.bodies:
            for e in f.entries:
                entries[e] = "func_%08X" % (KSEG0 | (e & PHYS))
        for e in self.stubs:
            entries[e] = "func_%08X" % (KSEG0 | (e & PHYS))
        rows = {}
        code = []
        protos = []
        for f in sorted(self.bodies, key=lambda f: f.entry):
            first = len(self.ranges)
            rng = [((KSEG0 | (s & PHYS)), n) for s, n in f.code_ranges()]
            self.ranges.extend(rng)
            count = len(rng)
            if len(f.entries) == 1:
                name = entries[f.entry]
                protos.append("void %s(CPUState *cpu);" % name)
                code.append(emitter.emit_function(f, name, direct_calls=entries))
                resume_fn = name
            else:
                shared = "psx_alias_body_%08X" % (KSEG0 | (min(f.insn_addrs) & PHYS))
                protos.append("void %s(CPUState *cpu, uint32_t entry);" % shared)
                code.append(emitter.emit_function(f, None, direct_calls=entries, shared_name=shared))
                for e in f.entries:
                    protos.append("void %s(CPUState *cpu);" % entries[e])
                    code.append(emitter.emit_shared_wrapper(entries[e], shared, e))
                resume_fn = entries[f.entries[0]]
            for e in f.entries:
                rows[KSEG0 | (e & PHYS)] = (0, first, count, entries[e])
            for l in f.leaders:
                g = KSEG0 | (l & PHYS)
                if g not in rows:
                    rows[g] = (g, first, count, resume_fn)
        for e in sorted(self.stubs):
            name = entries[e]
            g = KSEG0 | (e & PHYS)
            protos.append("void %s(CPUState *cpu);" % name)
            code.append(emitter.emit_unknown_stub(name, g, e & PHYS))
            rows.setdefault(g, (0, 0, 0, name))
        self.rows = [(g,) + v for g, v in sorted(rows.items())]
        self.code = code
        self.protos = protos

    def full_unit(self):
        out = [HEADER % ("Translated code of the game's boot executable %s." % self.title)]
        out.append(UNIT_PRELUDE)
        out.extend(self.protos)
        out.append("")
        out.extend(self.code)
        return "\n".join(out)

    def dispatch_unit(self):
        lines = [HEADER % ("Dispatch rows, index, code ranges and text window of the game's\n"
                           " * boot executable %s." % self.title)]
        lines.append('#include "core/psx_runtime.h"\n')
        names = sorted(set(r[4] for r in self.rows))
        lines.extend("void %s(CPUState *cpu);" % n for n in names)
        lines.append("")
        lines.append("/* The game text window (physical, inclusive) and the guest address of")
        lines.append(" * index slot 0. */")
        lines.append("const uint32_t k_psx_game_text_lo = %s;" % _u(self.text_lo))
        lines.append("const uint32_t k_psx_game_text_hi = %s;" % _u(self.text_hi))
        base = self.rows[0][0] if self.rows else 0
        lines.append("const uint32_t k_psx_game_index_base = %s;" % _u(base))
        lines.append("")
        rows = ["{%s, %s, %du, %du, %s}" % (_u(g), _u(r), fr, rc, fn) for g, r, fr, rc, fn in self.rows]
        lines.append("const PsxGameDispatchEntry k_psx_game_dispatch[%d] = {" % max(len(rows), 1))
        lines.extend("    %s," % r for r in rows) if rows else lines.append("    {0u, 0u, 0u, 0u, 0},")
        lines.append("};")
        lines.append("const uint32_t k_psx_game_dispatch_count = %du;" % len(rows))
        lines.append("")
        index = []
        if self.rows:
            if len(self.rows) > 0xFFFF:
                raise ValueError("more than 65,535 game dispatch rows do not fit the 16-bit index")
            last = self.rows[-1][0]
            index = [0] * ((last - base) // 4 + 1)
            for n, r in enumerate(self.rows):
                index[(r[0] - base) // 4] = n + 1
        lines.append("const uint16_t k_psx_game_dispatch_index[%d] = {" % max(len(index), 1))
        for k in range(0, len(index), 16):
            lines.append("    " + ", ".join("%d" % v for v in index[k:k + 16]) + ",")
        if not index:
            lines.append("    0,")
        lines.append("};")
        lines.append("const uint32_t k_psx_game_dispatch_index_count = %du;" % len(index))
        lines.append("")
        lines.append("const PsxGameCodeRange k_psx_game_code_ranges[%d] = {" % max(len(self.ranges), 1))
        lines.extend("    {%s, %du}," % (_u(s), n) for s, n in self.ranges) if self.ranges else lines.append("    {0u, 0u},")
        lines.append("};")
        lines.append("const uint32_t k_psx_game_code_range_count = %du;" % len(self.ranges))
        return "\n".join(lines) + "\n"
