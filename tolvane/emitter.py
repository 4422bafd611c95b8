"""C bodies of translated functions.

Each function follows the body protocol of the translated-code interface:
the resume switch on the key in pc, the defer level, the entry marker, per
block the precise-slice test, per instruction the instruction-cache fetch
and the cycle step (or a load helper), the instruction's own semantics
inline, and at every block end the batch flush, the interrupt check at the
next address and the transfer: a goto inside the function, a direct call of
a neighbouring game function, or pc = next and a return to the dispatcher.

Delay slots run before the transfer; a branch condition and a jump register
are read before the delay slot. In code that the interpreter runs with the
load delay slot (BIOS ROM and the low 64 KiB of RAM) a loaded value becomes
visible after the next instruction, and a write to the same register by
that instruction is overwritten by the load; an LWL or LWR of the same
register merges with the loaded value. A load that is the last instruction
of its block is committed at the block end.

A block of cached code in the program's own units also gets a quiet copy
ahead of its steps, taken where psx_cyc_quiet_l finds no load outstanding:
there every step's charge and what it leaves in the cycle record follow
from the instructions alone, so the copy runs the instructions with the
outcome worked out here (_QuietSteps) and written once, at the block end or
where it hands over to the steps (a fetch that misses, a load off main RAM,
a store the bus must see, an instruction it does not take): a goto to a
label of the steps' copy at that instruction, the block's branch condition
and delayed loaded values held in variables both copies set.

A spin loop (_spin_loops: a cycle of such blocks whose quiet copies take
every instruction, with no store, whose registers rest on main RAM and on
registers the loop leaves alone) counts its blocks' quiet ends in a
variable of the function and is looked at on the latch's way back to its
head (psx_spin_latch_l), which takes the passes of a fixed point at once.

A function of an overlay shard (shard=True) is compiled in the shard mode
of core/psx_runtime.h: it is exported (PSX_SHARD_EXPORT), asks
psx_shard_enter right after reading its key, and makes a guest call (JAL,
JALR, BLTZAL, BGEZAL) as psx_call_out_l, going on at the return address
when the call comes back. Like every translated function it resumes at any
of its leaders, the key in pc.
"""

import re

from . import mips, ws_sites
from .image import PHYS

_LOADS = {"lb", "lh", "lwl", "lw", "lbu", "lhu", "lwr"}
# Instructions (other than loads) after which a load may be pending in the
# cycle model, or whose helpers may run guest code.
_SETS_PENDING = {"mfc0", "mfc2", "cfc2", "lwc2", "syscall"}
_STEP = ("psx_cyc_step_l", "psx_cyc_step_nopend_l", "psx_cyc_step_settled_l")
# The inline helpers that keep charges in the function's local record (lc)
# and move them to the batch themselves before any call of theirs (opening
# it afresh after one that may change its answer), the multiply unit's pure
# latency tables, the trap call that the misaligned test moves them before,
# and that move itself (it changes nothing the record's answer rests on). Any
# other call in an instruction's code has the record synced before it and
# opened after it.
_LOCAL_SAFE = {"if", "switch", "sizeof", "__builtin_add_overflow", "__builtin_sub_overflow",
               "psx_cyc_load_word_l", "psx_cyc_load_half_l", "psx_cyc_load_byte_l", "psx_unaligned_access",
               "psx_store_word_l", "psx_store_half_l", "psx_store_byte_l", "psx_cyc_local_sync",
               "psx_muldiv_set_l", "psx_muldiv_stall_l", "psx_mult_latency_s", "psx_mult_latency_u",
               "psx_store_l", "__builtin_expect", "psx_cyc_load_try_l", "psx_store_try_l",
               "psx_muldiv_set_try_l", "psx_muldiv_stall_try_l"}
_CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")

# Guest registers live in C locals (R1..R31) in functions of the program's
# own units; CPUState.gpr holds them only where something outside the
# function may read or write it. Each runtime call that instruction code
# makes is of one class:
#   pure     makes no call, or calls only code that touches no guest
#            register (the cycle record, the latency tables): the locals stay;
#   guarded  pure while the record is open (lc.fast > 0); else the locals are
#            spilled (PSX_GPR_SPILL) before it and reloaded after;
#   try      an inline road that makes no call, tried first; where it declines,
#            the full helper runs between a spill and a reload;
#   call     anything else (bus callbacks, exceptions, interrupt checks,
#            dispatch, slices, the GTE, lockstep, the debug and mod hooks):
#            the instruction is written on CPUState.gpr, after a spill and
#            before a reload, and an exit from it leaves at out_spilled.
HELPER_CLASS = {
    "psx_cyc_block_open_l": "pure", "psx_cyc_local_open": "pure", "psx_mult_latency_s": "pure",
    "psx_mult_latency_u": "pure", "psx_cyc_step_l": "guarded", "psx_cyc_step_nopend_l": "guarded",
    "psx_cyc_step_start_l": "guarded", "psx_cyc_step_settled_l": "guarded", "psx_cyc_settled_run_l": "guarded",
    "psx_cyc_load_word_l": "try", "psx_cyc_load_half_l": "try", "psx_cyc_load_byte_l": "try",
    "psx_store_l": "try", "psx_icache_fetch_l": "try", "psx_block_end_l": "try",
    "psx_muldiv_set_l": "try", "psx_muldiv_stall_l": "try",
}
# The inline road that each helper of the try class is tried through.
TRY_FORM = {
    "psx_cyc_load_word_l": "psx_cyc_load_try_l", "psx_cyc_load_half_l": "psx_cyc_load_try_l",
    "psx_cyc_load_byte_l": "psx_cyc_load_try_l", "psx_store_l": "psx_store_try_l",
    "psx_icache_fetch_l": "psx_icache_try_l", "psx_block_end_l": "psx_block_end_try_l",
    "psx_muldiv_set_l": "psx_muldiv_set_try_l", "psx_muldiv_stall_l": "psx_muldiv_stall_try_l",
}
_SPILL, _RELOAD = "PSX_GPR_SPILL;", "PSX_GPR_RELOAD;"
_MARK = "\x01"  # ends a line written on CPUState.gpr (dropped from the output)


def helper_class(name):
    """The class of a call in translated code (see HELPER_CLASS)."""
    if name in TRY_FORM.values() or name in ("if", "switch", "sizeof") or name.startswith("__builtin_"):
        return "pure"
    return HELPER_CLASS.get(name, "call")


def _needs_spill(lines):
    """Whether instruction code calls anything of the call class outside the
    paths already written on CPUState.gpr (the traps)."""
    return any(helper_class(name) == "call" for line in lines if not line.endswith(_MARK)
               for name in _CALL.findall(line.split("/*")[0]))


def _has_call(lines):
    return any(name not in _LOCAL_SAFE for line in lines for name in _CALL.findall(line.split("/*")[0]))


def _u(v):
    return "0x%08Xu" % (v & 0xFFFFFFFF)


class _Ctx:
    """Emission state of one function."""

    def __init__(self, func, direct_calls, shared, shard=False):
        self.f = func
        self.region = func.region
        self.direct_calls = direct_calls or {}
        self.shared = shared
        self.shard = shard
        self.lines = []
        self.uses_out = False
        self.uses_out_spilled = False
        self.tmp = 0
        # locals: guest registers in C locals; mem: the code being written
        # works on CPUState.gpr (spilled around it).
        self.locals = not shard
        self.mem = False
        self.read = set()
        self.written = set()
        self.hot = set()
        self.ws_sites = False
        self.spins = {}  # block start -> _SpinRole of a spin loop's block

    def w(self, text, indent=1):
        self.lines.append("    " * indent + text + (_MARK if self.locals and self.mem else ""))

    def new(self, stem):
        self.tmp += 1
        return "%s%d" % (stem, self.tmp)

    def goto_out(self):
        if self.locals and self.mem:
            self.uses_out_spilled = True
            return "goto out_spilled;"
        self.uses_out = True
        return "goto out;"

    def reg(self, reg, write=False):
        if reg == 0:
            return "0u"
        if not self.locals or self.mem or reg not in self.hot:
            return "cpu->gpr[%d]" % reg
        (self.written if write else self.read).add(reg)
        return "R%d" % reg

    def spilled(self):
        """The code written while set works on CPUState.gpr; the caller
        writes the spill before it and the reload after."""
        return _Spilled(self)


class _Spilled:
    def __init__(self, ctx):
        self.ctx = ctx

    def __enter__(self):
        self.was = self.ctx.mem
        self.ctx.mem = True

    def __exit__(self, *exc):
        self.ctx.mem = self.was
        return False


def _r(reg, ctx=None):
    return "0u" if reg == 0 else ("cpu->gpr[%d]" % reg if ctx is None else ctx.reg(reg))


def _set_reg(ctx, reg, expr, ind):
    if reg == 0:
        ctx.w("(void)(%s);" % expr, ind)
    else:
        ctx.w("%s = %s;" % (ctx.reg(reg, write=True), expr), ind)


def _live(ctx):
    """Whether guest registers are in locals at this point of the code."""
    return ctx.locals and not ctx.mem


def _guarded(ctx, call, ind):
    """A guarded helper call (a statement)."""
    if _live(ctx):
        ctx.w("if (__builtin_expect(lc.fast > 0, 1)) %s else { %s %s %s }" % (call, _SPILL, call, _RELOAD), ind)
    else:
        ctx.w(call, ind)


def _tried(ctx, try_call, call, ind):
    """A helper of the try class: its inline road, else the helper between a
    spill and a reload (the plain call where registers are in memory)."""
    if _live(ctx):
        ctx.w("if (__builtin_expect(!%s, 0)) { %s %s %s }" % (try_call, _SPILL, call, _RELOAD), ind)
    else:
        ctx.w(call, ind)


def _xfer(ctx, target, from_addr, ind):
    """Control goes to target after a block end."""
    t = target & 0xFFFFFFFF
    if t in ctx.f.leaders:
        ctx.w("goto L_%08X;" % t, ind)
        return
    name = ctx.direct_calls.get(t)
    if name is not None and t > from_addr and t not in ctx.f.entries:
        # A neighbouring game function runs straight on while its code is
        # unchanged; otherwise the dispatcher routes the address.
        live = _live(ctx)
        if live:
            ctx.w(_SPILL, ind)
        with ctx.spilled():
            ctx.w("if (psx_game_text_native_ok(%s)) {" % _u(t), ind)
            ctx.w("cpu->pc = 0u;", ind + 1)
            ctx.w("%s(cpu);" % name, ind + 1)
            ctx.w(ctx.goto_out(), ind + 1)
            ctx.w("}", ind)
            ctx.w("cpu->pc = %s;" % _u(t), ind)
            ctx.w(ctx.goto_out(), ind)
        return
    ctx.w("cpu->pc = %s;" % _u(t), ind)
    ctx.w(ctx.goto_out(), ind)


def _block_end(ctx, next_expr, ind):
    _tried(ctx, "psx_block_end_try_l(&lc)", "psx_block_end_l(cpu, &lc, %s);" % next_expr, ind)


def _trap_enter(ctx, ind):
    """The start of a trap's path (a call, then the exit): registers spilled."""
    if _live(ctx):
        ctx.w(_SPILL, ind)
    return ctx.spilled()


def _trap_misaligned(ctx, ea, mask, insn, ind):
    ctx.w("if (%s & %du) {" % (ea, mask), ind)
    with _trap_enter(ctx, ind + 1):
        ctx.w("psx_cyc_local_sync(&lc);", ind + 1)
        ctx.w("psx_unaligned_access(cpu, %s, %s);" % (ea, _u(insn.addr)), ind + 1)
        ctx.w("cpu->pc = 0u;", ind + 1)
        ctx.w(ctx.goto_out(), ind + 1)
    ctx.w("}", ind)


def _overflow(ctx, op, a, b, dest, insn, ind):
    t = ctx.new("r")
    ctx.w("int32_t %s;" % t, ind)
    ctx.w("if (__builtin_%s_overflow((int32_t)%s, (int32_t)%s, &%s)) {" % (op, a, b, t), ind)
    with _trap_enter(ctx, ind + 1):
        ctx.w("cpu->pc = %s;" % _u(insn.addr), ind + 1)
        ctx.w("psx_arith_overflow(cpu);", ind + 1)
        ctx.w("cpu->pc = 0u;", ind + 1)
        ctx.w(ctx.goto_out(), ind + 1)
    ctx.w("}", ind)
    _set_reg(ctx, dest, "(uint32_t)%s" % t, ind)


def _emit_load(ctx, i, ind, delayed, into=None):
    """Returns the temp holding a delayed value, or None; into names a
    variable of the block that takes it (else a new constant does)."""
    # A widescreen site passes the loaded value to the runtime: the load then
    # charges straight onto the batch, moved there first.
    local = ws_sites.load_expr(ctx, i, "v") == "v"
    if not local and _live(ctx):
        ctx.w(_SPILL, ind)
        with ctx.spilled():
            v = _emit_load(ctx, i, ind, delayed, into)
        ctx.w(_RELOAD, ind)
        return v
    ea = ctx.new("ea")
    ctx.w("const uint32_t %s = %s + %s;" % (ea, _r(i.rs, ctx), _u(i.simm)), ind)
    mask = i.regmask()
    n = i.name
    if n in ("lw", "lh", "lhu"):
        _trap_misaligned(ctx, ea, 3 if n == "lw" else 1, i, ind)
    if not local:
        ctx.w("psx_cyc_local_sync(&lc);", ind)
    sfx, lc = ("_l", "&lc, ") if local else ("", "")
    args = "cpu, %s%s, %du, %s" % (lc, ea, i.rt, _u(mask))

    def tried(width, helper, addr):
        # the load's inline road in a local, else the full helper
        v = ctx.new("v")
        ctx.w("uint32_t %s;" % v, ind)
        ctx.w("if (__builtin_expect(!psx_cyc_load_try_l(cpu, &lc, %s, %du, %s, %du, &%s), 0)) { %s %s = %s(cpu, &lc, %s, %du, %s); %s }"
              % (addr, i.rt, _u(mask), width, v, _SPILL, v, helper, addr, i.rt, _u(mask), _RELOAD), ind)
        return v

    live = _live(ctx) and local
    if n == "lw":
        expr = tried(4, "psx_cyc_load_word_l", ea) if live else "psx_cyc_load_word%s(%s)" % (sfx, args)
    elif n == "lh":
        expr = "(uint32_t)(int32_t)(int16_t)%s" % (tried(2, "psx_cyc_load_half_l", ea) if live else
                                                   "psx_cyc_load_half%s(%s)" % (sfx, args))
    elif n == "lhu":
        expr = tried(2, "psx_cyc_load_half_l", ea) if live else "psx_cyc_load_half%s(%s)" % (sfx, args)
    elif n == "lb":
        expr = "(uint32_t)(int32_t)(int8_t)%s" % (tried(1, "psx_cyc_load_byte_l", ea) if live else
                                                 "psx_cyc_load_byte%s(%s)" % (sfx, args))
    elif n == "lbu":
        expr = tried(1, "psx_cyc_load_byte_l", ea) if live else "psx_cyc_load_byte%s(%s)" % (sfx, args)
    else:
        if live:
            wv = tried(4, "psx_cyc_load_word_l", "%s & ~3u" % ea)
        else:
            wv = ctx.new("w")
            ctx.w("const uint32_t %s = psx_cyc_load_word_l(cpu, &lc, %s & ~3u, %du, %s);"
                  % (wv, ea, i.rt, _u(mask)), ind)
        old = _r(i.rt, ctx)
        if n == "lwl":
            expr = "(%s << ((3u - (%s & 3u)) * 8u)) | (%s & (0x00FFFFFFu >> ((%s & 3u) * 8u)))" % (wv, ea, old, ea)
        else:
            expr = "(%s >> ((%s & 3u) * 8u)) | (%s & ~(0xFFFFFFFFu >> ((%s & 3u) * 8u)))" % (wv, ea, old, ea)
    expr = ws_sites.load_expr(ctx, i, expr)
    v = None
    if i.rt == 0:
        ctx.w("(void)(%s);" % expr, ind)
    elif delayed and into:
        v = into
        ctx.w("%s = %s;" % (v, expr), ind)
    elif delayed:
        v = ctx.new("ld")
        ctx.w("const uint32_t %s = %s;" % (v, expr), ind)
    else:
        _set_reg(ctx, i.rt, expr, ind)
    if not local:
        ctx.w("psx_cyc_local_open(&lc);", ind)
    return v


def _emit_store(ctx, i, ind):
    ea = ctx.new("ea")
    ctx.w("const uint32_t %s = %s + %s;" % (ea, _r(i.rs, ctx), _u(i.simm)), ind)
    n = i.name
    if n == "sw":
        _trap_misaligned(ctx, ea, 3, i, ind)
    elif n == "sh":
        _trap_misaligned(ctx, ea, 1, i, ind)
    b = _r(i.rt, ctx)

    def store(width, value):
        if not _live(ctx):
            ctx.w("psx_store_%s_l(cpu, &lc, %s, %s, %s);" % ({4: "word", 2: "half", 1: "byte"}[width], ea, value,
                                                            _u(i.addr)), ind)
            return
        args = "cpu, &lc, %du, %s, %s, %s" % (width, ea, value, _u(i.addr))
        _tried(ctx, "psx_store_try_l(%s)" % args, "psx_store_l(%s);" % args, ind)

    if n == "sw":
        store(4, b)
    elif n == "sh":
        store(2, "%s & 0xFFFFu" % ws_sites.store_value(ctx, i, b))
    elif n == "sb":
        store(1, "%s & 0xFFu" % b)
    else:
        ctx.w("g_debug_last_store_pc = %s;" % _u(i.addr), ind)
        m = ctx.new("m")
        ctx.w("const uint32_t %s = cpu->read_word(%s & ~3u);" % (m, ea), ind)
        if n == "swl":
            val = "(%s >> ((3u - (%s & 3u)) * 8u)) | (%s & ~(0xFFFFFFFFu >> ((3u - (%s & 3u)) * 8u)))" % (b, ea, m, ea)
        else:
            val = "(%s << ((%s & 3u) * 8u)) | (%s & ~(0xFFFFFFFFu << ((%s & 3u) * 8u)))" % (b, ea, m, ea)
        ctx.w("cpu->write_word(%s & ~3u, %s);" % (ea, val), ind)


_ALU_R = {
    "addu": "{a} + {b}", "subu": "{a} - {b}", "and": "{a} & {b}", "or": "{a} | {b}",
    "xor": "{a} ^ {b}", "nor": "~({a} | {b})",
    "slt": "((int32_t){a} < (int32_t){b}) ? 1u : 0u", "sltu": "({a} < {b}) ? 1u : 0u",
}


def _emit_plain(ctx, i, ind):
    """Semantics of one non-transfer, non-load instruction."""
    k, n = i.kind, i.name
    a, b = _r(i.rs, ctx), _r(i.rt, ctx)
    if i.is_nop or ws_sites.emit_plain(ctx, i, ind):
        return
    if k == "alu_r":
        if n in ("add", "sub"):
            _overflow(ctx, n, a, b, i.rd, i, ind)
        else:
            _set_reg(ctx, i.rd, _ALU_R[n].format(a=a, b=b), ind)
    elif k == "alu_i":
        if n == "addi":
            _overflow(ctx, "add", a, "%d" % i.simm, i.rt, i, ind)
        elif n == "addiu":
            _set_reg(ctx, i.rt, "%s + %s" % (a, _u(i.simm)), ind)
        elif n == "slti":
            _set_reg(ctx, i.rt, "((int32_t)%s < %d) ? 1u : 0u" % (a, i.simm), ind)
        elif n == "sltiu":
            _set_reg(ctx, i.rt, "(%s < %s) ? 1u : 0u" % (a, _u(i.simm)), ind)
        else:
            op = {"andi": "&", "ori": "|", "xori": "^"}[n]
            _set_reg(ctx, i.rt, "%s %s 0x%04Xu" % (a, op, i.imm), ind)
    elif k == "lui":
        _set_reg(ctx, i.rt, _u(i.imm << 16), ind)
    elif k == "shift":
        if n == "sll":
            _set_reg(ctx, i.rd, "%s << %d" % (b, i.sa), ind)
        elif n == "srl":
            _set_reg(ctx, i.rd, "%s >> %d" % (b, i.sa), ind)
        else:
            _set_reg(ctx, i.rd, "(uint32_t)((int32_t)%s >> %d)" % (b, i.sa), ind)
    elif k == "shiftv":
        if n == "sllv":
            _set_reg(ctx, i.rd, "%s << (%s & 31u)" % (b, a), ind)
        elif n == "srlv":
            _set_reg(ctx, i.rd, "%s >> (%s & 31u)" % (b, a), ind)
        else:
            _set_reg(ctx, i.rd, "(uint32_t)((int32_t)%s >> (%s & 31u))" % (b, a), ind)
    elif k in ("mfhi", "mflo"):
        _tried(ctx, "psx_muldiv_stall_try_l(cpu, &lc)", "psx_muldiv_stall_l(cpu, &lc);", ind)
        _set_reg(ctx, i.rd, "cpu->hi" if k == "mfhi" else "cpu->lo", ind)
    elif k == "mthi":
        ctx.w("cpu->hi = %s;" % a, ind)
    elif k == "mtlo":
        ctx.w("cpu->lo = %s;" % a, ind)
    elif k == "muldiv":
        if n in ("mult", "multu"):
            p = ctx.new("p")
            if n == "mult":
                ctx.w("const int64_t %s = (int64_t)(int32_t)%s * (int64_t)(int32_t)%s;" % (p, a, b), ind)
                ctx.w("cpu->lo = (uint32_t)%s;" % p, ind)
                ctx.w("cpu->hi = (uint32_t)((uint64_t)%s >> 32);" % p, ind)
                _tried(ctx, "psx_muldiv_set_try_l(cpu, &lc, psx_mult_latency_s(%s))" % a,
                       "psx_muldiv_set_l(cpu, &lc, psx_mult_latency_s(%s));" % a, ind)
            else:
                ctx.w("const uint64_t %s = (uint64_t)%s * (uint64_t)%s;" % (p, a, b), ind)
                ctx.w("cpu->lo = (uint32_t)%s;" % p, ind)
                ctx.w("cpu->hi = (uint32_t)(%s >> 32);" % p, ind)
                _tried(ctx, "psx_muldiv_set_try_l(cpu, &lc, psx_mult_latency_u(%s))" % a,
                       "psx_muldiv_set_l(cpu, &lc, psx_mult_latency_u(%s));" % a, ind)
        else:
            nv, dv = ctx.new("n"), ctx.new("d")
            if n == "div":
                ctx.w("const int32_t %s = (int32_t)%s, %s = (int32_t)%s;" % (nv, a, dv, b), ind)
                ctx.w("if (%s == 0) {" % dv, ind)
                ctx.w("cpu->lo = %s < 0 ? 1u : 0xFFFFFFFFu;" % nv, ind + 1)
                ctx.w("cpu->hi = (uint32_t)%s;" % nv, ind + 1)
                ctx.w("} else if (%s == INT32_MIN && %s == -1) {" % (nv, dv), ind)
                ctx.w("cpu->lo = 0x80000000u;", ind + 1)
                ctx.w("cpu->hi = 0u;", ind + 1)
                ctx.w("} else {", ind)
                ctx.w("cpu->lo = (uint32_t)(%s / %s);" % (nv, dv), ind + 1)
                ctx.w("cpu->hi = (uint32_t)(%s %% %s);" % (nv, dv), ind + 1)
                ctx.w("}", ind)
            else:
                ctx.w("const uint32_t %s = %s, %s = %s;" % (nv, a, dv, b), ind)
                ctx.w("if (%s == 0u) {" % dv, ind)
                ctx.w("cpu->lo = 0xFFFFFFFFu;", ind + 1)
                ctx.w("cpu->hi = %s;" % nv, ind + 1)
                ctx.w("} else {", ind)
                ctx.w("cpu->lo = %s / %s;" % (nv, dv), ind + 1)
                ctx.w("cpu->hi = %s %% %s;" % (nv, dv), ind + 1)
                ctx.w("}", ind)
            _tried(ctx, "psx_muldiv_set_try_l(cpu, &lc, 37u)", "psx_muldiv_set_l(cpu, &lc, 37u);", ind)
    elif k == "store":
        _emit_store(ctx, i, ind)
    elif k == "lwc2":
        ea = ctx.new("ea")
        ctx.w("const uint32_t %s = %s + %s;" % (ea, a, _u(i.simm)), ind)
        ctx.w("psx_gte_stall(cpu);", ind)
        ctx.w("gte_write_data(cpu, %du, psx_cyc_lwc2_read(cpu, %s));" % (i.rt, ea), ind)
    elif k == "swc2":
        ea = ctx.new("ea")
        ctx.w("const uint32_t %s = %s + %s;" % (ea, a, _u(i.simm)), ind)
        ctx.w("psx_gte_stall(cpu);", ind)
        ctx.w("g_debug_last_store_pc = %s;" % _u(i.addr), ind)
        ctx.w("cpu->write_word(%s, gte_read_data(cpu, %du));" % (ea, i.rt), ind)
        ctx.w("gte_precision_store_word(%s, %du);" % (ea, i.rt), ind)
    elif k == "mfc0":
        _set_reg(ctx, i.rt, "cpu->cop0[%d]" % i.rd, ind)
        # The move behaves as a load with no latency for the cycle model.
        ctx.w("cpu->pending_load_reg = %du;" % i.rt, ind)
        ctx.w("cpu->pending_load_latency = 0u;", ind)
    elif k == "mtc0":
        if i.rd == 13:
            ctx.w("cpu->cop0[13] = (cpu->cop0[13] & ~0x300u) | (%s & 0x300u);" % b, ind)
        else:
            ctx.w("cpu->cop0[%d] = %s;" % (i.rd, b), ind)
    elif k == "rfe":
        sr = ctx.new("sr")
        ctx.w("const uint32_t %s = cpu->cop0[12];" % sr, ind)
        ctx.w("cpu->cop0[12] = (%s & ~0xFu) | ((%s >> 2) & 0xFu);" % (sr, sr), ind)
        ctx.w("(void)psx_rfe_mark_escape();", ind)
    elif k in ("mfc2", "cfc2"):
        ctx.w("psx_gte_read(cpu, %du);" % i.rt, ind)
        if k == "mfc2":
            src = ("cpu->gte_data[%d]" % i.rd) if i.rd in mips.GTE_DATA_PLAIN_READ else "gte_read_data(cpu, %du)" % i.rd
        else:
            src = ("cpu->gte_ctrl[%d]" % i.rd) if i.rd in mips.GTE_CTRL_PLAIN_READ else "gte_read_ctrl(cpu, %du)" % i.rd
        _set_reg(ctx, i.rt, src, ind)
    elif k in ("mtc2", "ctc2"):
        ctx.w("psx_gte_stall(cpu);", ind)
        if k == "mtc2":
            if i.rd in mips.GTE_DATA_PLAIN_WRITE:
                ctx.w("cpu->gte_data[%d] = %s;" % (i.rd, b), ind)
            else:
                ctx.w("gte_write_data(cpu, %du, %s);" % (i.rd, b), ind)
        else:
            if i.rd in mips.GTE_CTRL_PLAIN_WRITE:
                ctx.w("cpu->gte_ctrl[%d] = %s;" % (i.rd, b), ind)
            else:
                ctx.w("gte_write_ctrl(cpu, %du, %s);" % (i.rd, b), ind)
    elif k == "gte":
        ctx.w("gte_execute(cpu, 0x%07Xu);" % (i.word & 0x1FFFFFF), ind)
    else:
        raise ValueError("no semantics for %s at 0x%08X" % (i.text(), i.addr))


def _emit_plain_spilling(ctx, i, ind):
    """_emit_plain, written on CPUState.gpr between a spill and a reload
    where the instruction calls anything of the call class."""
    if not _live(ctx):
        _emit_plain(ctx, i, ind)
        return
    start, tmp, read, written = len(ctx.lines), ctx.tmp, set(ctx.read), set(ctx.written)
    _emit_plain(ctx, i, ind)
    if not _needs_spill(ctx.lines[start:]):
        return
    del ctx.lines[start:]
    ctx.tmp, ctx.read, ctx.written = tmp, read, written
    ctx.w(_SPILL, ind)
    with ctx.spilled():
        _emit_plain(ctx, i, ind)
    ctx.w(_RELOAD, ind)


def _cond_expr(ctx, i):
    a, b = _r(i.rs, ctx), _r(i.rt, ctx)
    n = i.name
    if n == "beq":
        return "%s == %s" % (a, b)
    if n == "bne":
        return "%s != %s" % (a, b)
    if n == "blez":
        return "(int32_t)%s <= 0" % a
    if n == "bgtz":
        return "(int32_t)%s > 0" % a
    if n in ("bltz", "bltzal"):
        return "(int32_t)%s < 0" % a
    return "(int32_t)%s >= 0" % a


# Instructions that touch nothing but registers (no trap, no helper): the
# cycle steps of a run of them can be taken at once.
_PURE_KINDS = {"alu_r", "alu_i", "lui", "shift", "shiftv", "mthi", "mtlo"}


class _Probe:
    """A context that only records whether anything would be written."""

    def __init__(self, region):
        self.region = region
        self.tmp = 0
        self.wrote = False

    def w(self, text, indent=1):
        self.wrote = True

    def new(self, stem):
        self.tmp += 1
        return "%s%d" % (stem, self.tmp)


def _pure(ctx, i):
    if i.is_nop:
        return True
    if i.kind not in _PURE_KINDS or i.name in ("add", "sub", "addi"):
        return False
    probe = _Probe(ctx.region)
    return not ws_sites.emit_plain(probe, i, 1)  # a widescreen site calls the runtime


def _settled_run(ctx, b, k, cached):
    """The instructions from index k on whose steps can be taken at once:
    pure, within the 16-byte line of the first (no fetch between them), at
    most four."""
    n = k
    while n < len(b.insns) and n - k < 4 and _pure(ctx, b.insns[n]):
        if n > k and (not cached or (b.insns[n].addr & 0xF) == 0):
            break
        n += 1
    return b.insns[k:n]


def _emit_settled_run(ctx, run, settled):
    """The steps of pure instructions with no load pending at once while
    charges only add to the batch (psx_cyc_settled_run), else one by one.
    The first may be a step that still names no load as the last one
    (settled 1): that write goes first."""
    masks = [i.regmask() & ~1 for i in run] + [0] * (4 - len(run))
    ctx.w("if (lc.fast > 0) {")
    if settled == 1:
        ctx.w("cpu->prev_load_reg = (uint8_t)PSX_NO_REG;", 2)
    ctx.w("psx_cyc_settled_run_l(cpu, &lc, %du, %s);" % (len(run), ", ".join(_u(m) for m in masks)), 2)
    for i in run:
        ctx.w("/* %08X: %s */" % (i.addr, i.text()), 2)
        _emit_plain(ctx, i, 2)
    ctx.w("} else {")
    live = _live(ctx)
    if live:
        ctx.w(_SPILL, 2)
    with ctx.spilled():
        for k, i in enumerate(run):
            ctx.w("%s(cpu, &lc, %s);" % (_STEP[2 if k or settled == 2 else 1], _u(i.regmask())), 2)
            _emit_plain(ctx, i, 2)
    if live:
        ctx.w(_RELOAD, 2)
    ctx.w("}")


class _QuietSteps:
    """The cycle steps of core/psx_runtime.h worked out in advance for a
    block entered as psx_cyc_quiet_l has it (no load pending, every
    countdown entry of r0..r31 at 0) while the record stays open on the
    plain bus: what each step charges and which entries, absorbing register,
    last and pending load it leaves. None stands for a value the block
    found and has not changed (the absorbing register, whose entry is 0;
    the last load; the pending latency)."""

    def __init__(self):
        self.entries = {}   # countdown entries written: index -> value ("lat": the latency found)
        self.absorb = None
        self.prev = None
        self.pend = 32
        self.lat = None
        self.charge = 0

    def _latency(self):
        return "lat" if self.lat is None else self.lat

    def _or_absorb(self, r):
        if r == 0:
            return
        # a load was committed, so a load's timing set the register before
        assert self.absorb is not None
        self.absorb |= r

    def own(self):
        # the register found absorbs from an entry that is 0 until a load
        # commits, and the first commit follows a load's timing, which sets it
        v = 0 if self.absorb is None else self.entries.get(self.absorb, 0)
        if v:
            self.entries[self.absorb] = v - 1
        else:
            self.charge += 1

    def clear(self, mask):
        r = 0
        while mask:
            if mask & 1:
                self.entries[r] = 0
            mask >>= 1
            r += 1

    def commit(self):
        p = self.pend
        self.entries[p] = self._latency()
        self.prev = p
        self._or_absorb(p & 31)
        self.pend = 32

    def step(self, helper, mask):
        """psx_cyc_step_l, _nopend_l, _settled_l or _start_l."""
        self.own()
        self.clear(mask & ~1)
        if helper == "psx_cyc_step_l":
            self.commit()
        elif helper in ("psx_cyc_step_nopend_l", "psx_cyc_step_start_l"):
            self.prev = 32  # (a block start finds no load pending here)

    def load(self, rt, mask):
        """psx_cyc_load_timing_l."""
        self.own()
        self.clear(mask)
        p = self.pend
        if p == rt:
            self.entries[0] = self._latency()
            self.prev = 0
            charge = 5
        else:
            self.entries[p] = self._latency()
            self.prev = p
            self._or_absorb(p & 31)
            charge = 5 + ((p >> 4) & 2)
        if self.absorb is not None:
            self.entries[self.absorb] = 0
        self.absorb = 0
        self.lat = 5
        self.charge += charge
        self.pend = rt

    def quiet_after(self):
        """1 where the outcome leaves the record as psx_cyc_quiet_l asks."""
        return int(self.pend == 32 and all(v == 0 for r, v in self.entries.items() if r < 32))

    def outcome(self):
        """The statements that leave the CPU record and the charges as the
        steps so far would have."""
        out = []
        for r in sorted(self.entries):
            v = self.entries[r]
            if r < 32 and v == 0:
                continue  # as found
            out.append("cpu->load_countdown[%d] = (uint8_t)%s;" % (r, "cpu->pending_load_latency" if v == "lat"
                                                                 else "%du" % v))
        if self.absorb is not None:
            out.append("cpu->absorb_reg = %du;" % self.absorb)
        if self.prev is not None:
            out.append("cpu->prev_load_reg = %du;" % self.prev)
        if self.pend != 32:
            out.append("cpu->pending_load_reg = %du;" % self.pend)
        if self.lat is not None:
            out.append("cpu->pending_load_latency = %du;" % self.lat)
        if self.charge:
            out.append("lc.cyc += %du;" % self.charge)
        return out


_QUIET_LOADS = {"lb", "lbu", "lh", "lhu", "lw"}
_QUIET_STORES = {"sb", "sh", "sw"}
_QUIET_CTI = {"branch", "regimm", "j", "jal", "jr", "jalr"}


def _quiet_takes(ctx, i):
    """Whether the quiet copy runs instruction i itself: register-only
    instructions, RAM loads whose value is visible at once, plain stores and
    transfers (everything else hands over to the steps before it)."""
    if i.name in _QUIET_LOADS:
        return True
    return _pure(ctx, i) or (i.kind == "store" and i.name in _QUIET_STORES) or i.kind in _QUIET_CTI


def _quiet_copy_wanted(ctx, b):
    if ctx.shard or ctx.locals or ctx.ws_sites or not ctx.region.cached():
        return False
    taken = 0
    for i in b.insns:
        if not _quiet_takes(ctx, i):
            break
        taken += 1
    return taken == len(b.insns) or taken >= 2


def _cti_var(ctx, b):
    """The block's branch condition or jump register as a variable of the
    block (declared before both copies, which both set it), or None."""
    for i in b.insns:
        if i.is_cti:
            if i.kind in ("branch", "regimm") and i.cond:
                return ("int", ctx.new("t"))
            if i.kind in ("jr", "jalr"):
                return ("uint32_t", ctx.new("t"))
            return None
    return None


def _emit_cti(ctx, i, tv, ind, declare=False):
    """A transfer's condition or target into tv (declared here as a
    constant with declare) and its link register; the (insn, tv,
    conditional) the block end takes."""
    cond = None
    if i.kind in ("branch", "regimm"):
        cond = ws_sites.branch_cond(ctx, i, _cond_expr(ctx, i) if i.cond else None)
        if cond is not None:
            ctx.w("%s%s = %s;" % ("const int " if declare else "", tv, cond), ind)
        if i.link is not None:
            _set_reg(ctx, 31, _u(i.addr + 8), ind)
    elif i.kind in ("jr", "jalr"):
        ctx.w("%s%s = %s;" % ("const uint32_t " if declare else "", tv, _r(i.rs, ctx)), ind)
        if i.kind == "jalr":
            _set_reg(ctx, i.rd, _u(i.addr + 8), ind)
    elif i.kind == "jal":
        _set_reg(ctx, 31, _u(i.addr + 8), ind)
    return (i, tv, cond is not None)


def _quiet_delayed(ctx, b):
    """The loads of the block's quiet copy whose value becomes visible after
    the next instruction: index -> the block's variable that holds it in
    both copies (so that either may commit what the other loaded)."""
    held = {}
    for k, i in enumerate(b.insns):
        if not _quiet_takes(ctx, i):
            break
        if i.name in _QUIET_LOADS and i.rt != 0 and ctx.region.load_delay(i.addr):
            held[k] = ctx.new("ld")
    return held


def _emit_quiet_copy(ctx, b, tv, held):
    """The block's quiet copy (see psx_cyc_quiet_l) inside its test; the
    labels of the steps' copy it hands over to: ("f", k) before
    instruction k's fetch, ("l", k) before load k, ("s", k) after store k's
    step, "end" before the block end. held: _quiet_delayed's variables."""
    labels = set()
    q = _QuietSteps()
    ind = 2
    pending = None  # (register, variable) of a loaded value not yet visible

    spin = ctx.spins.get(b.start)

    def leave(state, label):
        for line in state.outcome():
            ctx.w(line, ind + 1)
        ctx.w("lc.quiet = 0;", ind + 1)
        if spin:
            ctx.w("%s.run = PSX_SPIN_OFF;" % spin.var, ind + 1)
        ctx.w("goto L_%08X_%s;" % (b.start, label if isinstance(label, str) else "%s%d" % label), ind + 1)
        labels.add(label)

    ctx.w("if (__builtin_expect(psx_cyc_quiet_l(cpu, &lc), 1)) {")
    settled = 0
    for k, i in enumerate(b.insns):
        if not _quiet_takes(ctx, i):
            for line in q.outcome():
                ctx.w(line, ind)
            ctx.w("lc.quiet = 0;", ind)
            ctx.w("goto L_%08X_f%d;" % (b.start, k), ind)
            labels.add(("f", k))
            ctx.w("}")
            return labels
        if k == 0 or (i.addr & 0xF) == 0:
            ctx.w("if (!psx_icache_hit(%s)) {" % _u(i.addr), ind)
            leave(q, ("f", k))
            ctx.w("}", ind)
        ctx.w("/* %08X: %s */" % (i.addr, i.text()), ind)
        mask = i.regmask()
        if i.name in _QUIET_LOADS:
            ea = ctx.new("ea")
            ctx.w("const uint32_t %s = %s + %s;" % (ea, _r(i.rs, ctx), _u(i.simm)), ind)
            align = {"lw": 3, "lh": 1, "lhu": 1}.get(i.name)
            test = "!psx_cyc_load_in_ram(%s)" % ea
            if align:
                test = "(%s & %du) || %s" % (ea, align, test)
            ctx.w("if (%s) {" % test, ind)
            leave(q, ("l", k))
            ctx.w("}", ind)
            width = {"lw": 4, "lh": 2, "lhu": 2, "lb": 1, "lbu": 1}[i.name]
            v = "psx_cyc_ram_value(%s, %du)" % (ea, width)
            if i.name == "lh":
                v = "(uint32_t)(int32_t)(int16_t)%s" % v
            elif i.name == "lb":
                v = "(uint32_t)(int32_t)(int8_t)%s" % v
            newp = None
            if k in held:
                ctx.w("%s = %s;" % (held[k], v), ind)
                newp = (i.rt, held[k])
            elif i.rt != 0:
                _set_reg(ctx, i.rt, v, ind)
            q.load(i.rt, mask & ~1 if width == 1 else mask)
            settled = 0
            if pending and not (newp and newp[0] == pending[0]):
                _set_reg(ctx, pending[0], pending[1], ind)
            pending = newp
            continue
        step = "psx_cyc_step_start_l" if k == 0 else _STEP[settled]
        q.step(step, mask)
        settled = min(settled + 1, 2)
        if i.kind == "store":
            ea = ctx.new("ea")
            ctx.w("const uint32_t %s = %s + %s;" % (ea, _r(i.rs, ctx), _u(i.simm)), ind)
            width = {"sw": 4, "sh": 2, "sb": 1}[i.name]
            value = _r(i.rt, ctx)
            if width == 2:
                value = "%s & 0xFFFFu" % ws_sites.store_value(ctx, i, value)
            elif width == 1:
                value = "%s & 0xFFu" % value
            test = "!psx_store_try_l(cpu, &lc, %du, %s, %s, %s)" % (width, ea, value, _u(i.addr))
            if width > 1:
                test = "(%s & %du) || %s" % (ea, width - 1, test)
            ctx.w("if (%s) {" % test, ind)
            leave(q, ("s", k))
            ctx.w("}", ind)
        elif i.is_cti:
            _emit_cti(ctx, i, tv, ind)
        else:
            _emit_plain(ctx, i, ind)
        if pending:
            _set_reg(ctx, pending[0], pending[1], ind)
            pending = None
    if pending:
        _set_reg(ctx, pending[0], pending[1], ind)
    for line in q.outcome():
        ctx.w(line, ind)
    # the next block start may take the copy without asking again
    ctx.w("lc.quiet = %d;" % q.quiet_after(), ind)
    if spin:
        ctx.w("++%s.run;" % spin.var, ind)
    ctx.w("goto L_%08X_end;" % b.start, ind)
    labels.add("end")
    ctx.w("}")
    ctx.w("lc.quiet = 0;")
    if spin:
        ctx.w("%s.run = PSX_SPIN_OFF;" % spin.var)
    return labels


class _SpinRole:
    """A block's part in a spin loop: the loop's variable, its successor in
    the loop, whether it is the latch (the block before the head, where the
    loop is looked at), the loop's block count and the registers it sets."""

    def __init__(self, var, succ, latch, ends, regs):
        self.var, self.succ, self.latch, self.ends, self.regs = var, succ, latch, ends, regs


# A spin loop sets at most this many registers (the runtime's look compares them).
_SPIN_REGS = 4


def _spin_block(ctx, b):
    """Whether block b may be part of a spin loop: its quiet copy takes every
    instruction, and none stores, links or jumps through a register."""
    if b.end not in ("fall", "cti") or b.restore_state or not _quiet_copy_wanted(ctx, b):
        return False
    for i in b.insns:
        if not _quiet_takes(ctx, i) or i.kind == "store" or i.kind in ("jr", "jalr", "jal", "mthi", "mtlo"):
            return False
        if i.link is not None:
            return False
    return True


def _block_succs(f, b):
    """The blocks inside the function that block b goes on to."""
    out = []
    cti = next((i for i in b.insns if i.is_cti), None)
    if cti is None:
        out.append(b.next)
    else:
        out.append(cti.target)
        if cti.cond:
            out.append(cti.addr + 8)
    return [t & 0xFFFFFFFF for t in out if t is not None and (t & 0xFFFFFFFF) in f.leaders]


def _spin_regs(f, cycle):
    """The registers a pass of the loop (its blocks in order from the head)
    sets, or None where one is set, through the pass, from a value it set
    itself (a count, a pointer): such a loop never repeats a pass."""
    insns = [i for s in cycle for i in f.blocks[s].insns]
    written = sorted({r for i in insns for r in i.writes})
    if len(written) > _SPIN_REGS:
        return None
    dep = {r: {r} for r in written}  # the registers, as at the pass's start, each value rests on
    later = []  # a loaded register set after the next instruction
    for k, i in enumerate(insns):
        srcs = set().union(*(dep.get(r, set()) for r in i.reads)) if i.reads else set()
        landing = later
        later = []
        for r in i.writes:
            if i.kind == "load" and f.region.load_delay(i.addr):
                later.append((r, srcs))
            else:
                dep[r] = srcs
        for r, d in landing:
            dep[r] = d
    for r, d in later:
        dep[r] = d
    # the pass repeats once no register rests, through others, on itself
    state = {}

    def cyclic(r):
        if state.get(r) == 1:
            return True
        if state.get(r) == 2:
            return False
        state[r] = 1
        if any(cyclic(s) for s in dep[r] if s in dep):
            return True
        state[r] = 2
        return False

    if any(cyclic(r) for r in written):
        return None
    return written


def _components(nodes, succ):
    """The strongly connected components of a graph (Tarjan's, without
    recursion): lists of nodes."""
    index, low, on, stack, out = {}, {}, set(), [], []
    for root in sorted(nodes):
        if root in index:
            continue
        work = [(root, 0)]
        while work:
            v, k = work.pop()
            if k == 0:
                index[v] = low[v] = len(index)
                stack.append(v)
                on.add(v)
            if k < len(succ[v]):
                work.append((v, k + 1))
                w = succ[v][k]
                if w not in index:
                    work.append((w, 0))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                out.append(comp)
            if work:
                u = work[-1][0]
                low[u] = min(low[u], low[v])
    return out


def _spin_loops(ctx, f):
    """The function's spin loops (see psx_spin_latch_l): simple cycles of
    blocks that may each be part of one (every block with one successor in
    the cycle), whose registers repeat; block start -> _SpinRole."""
    ok = {s for s, b in f.blocks.items() if _spin_block(ctx, b)}
    succ = {s: [t for t in dict.fromkeys(_block_succs(f, f.blocks[s])) if t in ok] for s in ok}
    roles = {}
    for comp in _components(ok, succ):
        members = set(comp)
        inner = {s: [t for t in succ[s] if t in members] for s in comp}
        if any(len(v) != 1 for v in inner.values()):
            continue  # no cycle (a lone block without a loop on itself), or more than one
        path, s = [], min(comp)
        while s not in path:
            path.append(s)
            s = inner[s][0]
        regs = _spin_regs(f, path)
        if regs is None:
            continue
        var = "spin%d" % len({r.var for r in roles.values()})
        for k, p in enumerate(path):
            roles[p] = _SpinRole(var, path[(k + 1) % len(path)], k == len(path) - 1, len(path), regs)
    return roles


def _spin_edge(ctx, b, target, ind):
    """A spin loop's bookkeeping on the way from block b to target: the look
    at the latch on its way back to the head, the run ended on a way out."""
    role = ctx.spins.get(b.start)
    if role is None:
        return
    if (target & 0xFFFFFFFF) == role.succ:
        if role.latch:
            regs = (role.regs + [0] * _SPIN_REGS)[:_SPIN_REGS]
            ctx.w("psx_spin_latch_l(cpu, &lc, &%s, %du, %s);" % (role.var, role.ends, ", ".join("%du" % r for r in regs)),
                  ind)
    else:
        ctx.w("%s.run = PSX_SPIN_OFF;" % role.var, ind)


def _label(ctx, b, labels, key):
    if key in labels:
        ctx.lines.append("L_%08X_%s:;" % (b.start, key if isinstance(key, str) else "%s%d" % key))


def _emit_block(ctx, b):
    f, region = ctx.f, ctx.region
    cached = region.cached()
    ctx.lines.append("L_%08X: {" % b.start)
    if _live(ctx):
        ctx.w("if (g_psx_precise_slice) {")
        ctx.w(_SPILL, 2)
        with ctx.spilled():
            ctx.w("if (psx_slice_block_impl(cpu, %s, %du, 0)) %s" % (_u(b.start), len(b.insns), ctx.goto_out()), 2)
        ctx.w(_RELOAD, 2)
        ctx.w("}")
    else:
        ctx.w("if (g_psx_precise_slice && psx_slice_block_impl(cpu, %s, %du, 0)) %s"
              % (_u(b.start), len(b.insns), ctx.goto_out()))
    ctx.w("psx_cyc_block_open_l(&lc);")
    labels, shared, held = set(), None, {}
    if _quiet_copy_wanted(ctx, b):
        shared = _cti_var(ctx, b)
        if shared:
            ctx.w("%s %s = 0;" % shared)
        held = _quiet_delayed(ctx, b)
        for k in sorted(held):
            ctx.w("uint32_t %s = 0u;" % held[k])
        labels = _emit_quiet_copy(ctx, b, shared[1] if shared else None, held)
    else:
        ctx.w("lc.quiet = 0;")
    pending = None          # (register, temp) of a load not yet visible
    cti = None              # (insn, taken var, target var)
    # What the cycle model's pending load is known to be: 0 unknown (a block
    # start, after a load or a move that acts as one), 1 none, 2 none and the
    # last committed load none too. The step helper is chosen by it.
    settled = 0
    skip = 0
    for k, i in enumerate(b.insns):
        if skip:
            assert not ({("f", k), ("l", k), ("s", k)} & labels)
            skip -= 1
            continue
        _label(ctx, b, labels, ("f", k))
        if k == 0 or not cached or (i.addr & 0xF) == 0:
            _tried(ctx, "psx_icache_try_l(&lc, %s)" % _u(i.addr), "psx_icache_fetch_l(cpu, &lc, %s);" % _u(i.addr), 1)
        if settled >= 1 and not pending:
            run = _settled_run(ctx, b, k, cached)
            if len(run) >= 2:
                _emit_settled_run(ctx, run, settled)
                settled = 2
                skip = len(run) - 1
                continue
        ctx.w("/* %08X: %s */" % (i.addr, i.text()))
        delayed = region.load_delay(i.addr)
        if pending and (i.name in ("lwl", "lwr") and i.rt == pending[0] or i.kind in ("syscall", "break")):
            _set_reg(ctx, pending[0], pending[1], 1)
            pending = None
        newp = None
        if i.name in _LOADS:
            _label(ctx, b, labels, ("l", k))
            v = _emit_load(ctx, i, 1, delayed, held.get(k))
            if v is not None:
                newp = (i.rt, v)
            settled = 0
        else:
            step = "psx_cyc_step_start_l" if k == 0 else _STEP[settled]
            _guarded(ctx, "%s(cpu, &lc, %s);" % (step, _u(i.regmask())), 1)
            _label(ctx, b, labels, ("s", k))
            after_step = len(ctx.lines)
            settled = 0 if i.kind in _SETS_PENDING else min(settled + 1, 2)
            if i.is_cti:
                # the block's variable where a quiet copy sets it too, else a
                # constant of the steps' copy
                cti = _emit_cti(ctx, i, shared[1] if shared else ctx.new("t"), 1, declare=not shared)
            elif i.kind == "syscall":
                live = _live(ctx)
                with _trap_enter(ctx, 1):
                    ctx.w("cpu->pc = %s;" % _u(i.addr))
                    ctx.w("if (psx_syscall(cpu)) %s" % ctx.goto_out())
                    ctx.w("cpu->pc = 0u;")
                if live:
                    ctx.w(_RELOAD)
            elif i.kind == "break":
                with _trap_enter(ctx, 1):
                    ctx.w("psx_break(cpu, 0x%05Xu, %s);" % (i.word >> 6, _u(i.addr)))
                    ctx.w("cpu->pc = 0u;")
                    ctx.w(ctx.goto_out())
            else:
                _emit_plain_spilling(ctx, i, 1)
            # An SR or Cause write may change cache isolation and the
            # interrupt check's pass: the record is opened afresh after it,
            # as after a call.
            if _has_call(ctx.lines[after_step:]) or i.kind == "mtc0":
                ctx.lines.insert(after_step, "    psx_cyc_local_sync(&lc);")
                ctx.w("psx_cyc_local_open(&lc);")
        if pending:
            if not (newp and newp[0] == pending[0]):
                _set_reg(ctx, pending[0], pending[1], 1)
        pending = newp
    if pending:
        _set_reg(ctx, pending[0], pending[1], 1)
    _label(ctx, b, labels, "end")
    # Block end.
    if b.end == "break":
        ctx.lines.append("}")
        return
    if cti is not None:
        i, tv, conditional = cti
        if i.kind in ("branch", "regimm") and conditional:
            nx = ctx.new("next")
            ctx.w("const uint32_t %s = %s ? %s : %s;" % (nx, tv, _u(i.target), _u(i.addr + 8)))
            _block_end(ctx, nx, 1)
            ctx.w("if (%s) {" % tv)
            _spin_edge(ctx, b, i.target, 2)
            _xfer_or_exit(ctx, i.target, i.addr, 2, call=i.link is not None)
            ctx.w("}")
            _spin_edge(ctx, b, i.addr + 8, 1)
            _xfer(ctx, i.addr + 8, i.addr, 1)
        elif i.kind in ("branch", "regimm", "j", "jal"):
            _block_end(ctx, _u(i.target), 1)
            _spin_edge(ctx, b, i.target, 1)
            _xfer_or_exit(ctx, i.target, i.addr, 1, call=i.kind == "jal" or i.link is not None)
        elif i.kind == "jalr" and ctx.shard:
            _block_end(ctx, tv, 1)
            _call_out(ctx, tv, i.addr, 1)
        else:
            _block_end(ctx, tv, 1)
            if b.restore_state:
                ctx.w("cpu->pc = %s;" % tv)
                with _trap_enter(ctx, 1):
                    ctx.w("psx_restore_state_escape();")
                    ctx.w(ctx.goto_out())
            else:
                table = f.jump_tables.get(i.addr)
                if table:
                    ctx.w("switch (%s) {" % tv)
                    done = set()
                    for t in table:
                        if t in f.leaders and t not in done:
                            done.add(t)
                            ctx.w("case %s: goto L_%08X;" % (_u(t), t), 1)
                    ctx.w("default: break;", 1)
                    ctx.w("}")
                ctx.w("cpu->pc = %s;" % tv)
                ctx.w(ctx.goto_out())
    else:
        _block_end(ctx, _u(b.next), 1)
        _spin_edge(ctx, b, b.next, 1)
        _xfer(ctx, b.next, b.insns[-1].addr, 1)
    ctx.lines.append("}")


def _call_out(ctx, target_expr, from_addr, ind):
    """A guest call of a shard: out through the table and, back at the
    return address, on from there."""
    ctx.w("if (psx_call_out_l(cpu, &lc, %s, %s)) %s" % (target_expr, _u(from_addr + 8), ctx.goto_out()), ind)
    _xfer(ctx, from_addr + 8, from_addr, ind)


def _xfer_or_exit(ctx, target, from_addr, ind, call):
    if call and ctx.shard:
        _call_out(ctx, _u(target), from_addr, ind)
    elif call:
        ctx.w("cpu->pc = %s;" % _u(target), ind)
        ctx.w(ctx.goto_out(), ind)
    else:
        _xfer(ctx, target, from_addr, ind)


def _has_ws_site(func):
    """Whether a widescreen site is among the function's instructions (its
    code then stays on CPUState.gpr: the sites hand it to the runtime)."""
    probe = _Probe(func.region)
    for b in func.blocks.values():
        for i in b.insns:
            if ws_sites.emit_plain(probe, i, 1) or ws_sites.load_expr(probe, i, "v") != "v" or \
                    ws_sites.store_value(probe, i, "b") != "b" or ws_sites.branch_cond(probe, i, "c") != "c":
                return True
    return probe.wrote


# The coprocessor 2 instructions: each is a runtime call (the GTE's wait and
# its registers), and code that uses the GTE makes them in runs, where a
# spill and a reload of the locals at each would cost more than the locals
# save: such functions keep their registers in CPUState.gpr.
_GTE_KINDS = {"mfc2", "cfc2", "mtc2", "ctc2", "lwc2", "swc2", "gte"}


# At most this many guest registers live in locals (0: none, every function
# on CPUState.gpr). Measured on the CPU benchmark's program (x86-64, gcc 12
# -O3), locals cost more host instructions than they save: at 6 and at all
# of a function's registers 15% more, from the guarded steps, the tried
# roads and the moves at the blocks' joins; so none by default.
LOCAL_REGS = 0


def _hot_registers(func):
    """The registers the function names most (at least twice), at most
    LOCAL_REGS of them."""
    count = {}
    for b in func.blocks.values():
        for i in b.insns:
            m = i.regmask() & ~1
            while m:
                r = (m & -m).bit_length() - 1
                count[r] = count.get(r, 0) + 1
                m &= m - 1
    ranked = sorted((r for r in count if count[r] >= 2), key=lambda r: (-count[r], r))
    return set(ranked[:LOCAL_REGS])


def _uses_gte(func):
    return any(i.kind in _GTE_KINDS for b in func.blocks.values() for i in b.insns)


def emit_function(func, name, direct_calls=None, shared_name=None, shard=False):
    """C text of one translated function (or of a shared body when
    shared_name is given), followed by nothing else; with shard, a function
    of an overlay shard (no shared bodies there)."""
    if shard and shared_name is not None:
        raise ValueError("an overlay shard has no shared bodies")
    ctx = _Ctx(func, direct_calls, shared_name is not None, shard)
    ctx.locals = ctx.locals and not _has_ws_site(func) and not _uses_gte(func)
    ctx.hot = _hot_registers(func) if ctx.locals else set()
    ctx.locals = bool(ctx.hot)
    ctx.ws_sites = _has_ws_site(func)
    ctx.spins = _spin_loops(ctx, func)
    region = func.region
    body = []
    for l in sorted(func.blocks):
        _emit_block(ctx, func.blocks[l])
    resume = {}
    for l in sorted(func.leaders):
        resume.setdefault(region.resume_addr(l) & PHYS, l)
    head = []
    # The locals: the registers the code names (an instruction's unused
    # fields are not among them).
    named = set(int(n) for line in ctx.lines if not line.endswith(_MARK)
                for n in re.findall(r"\bR(\d+)\b", line.split("/*")[0]))
    regs = sorted(named)
    if ctx.locals:
        spill = " ".join("cpu->gpr[%d] = R%d;" % (r, r) for r in sorted(ctx.written & named))
        reload = " ".join("R%d = cpu->gpr[%d];" % (r, r) for r in regs)
        head.append("#define PSX_GPR_SPILL do { %s } while (0)" % spill if spill else "#define PSX_GPR_SPILL (void)0")
        head.append("#define PSX_GPR_RELOAD do { %s } while (0)" % reload if reload else "#define PSX_GPR_RELOAD (void)0")
    if shared_name is not None:
        head.append("void %s(CPUState *cpu, uint32_t entry) {" % shared_name)
        head.append("    const uint32_t key = cpu->pc;")
    else:
        if shard:
            head.append("PSX_SHARD_EXPORT void %s(CPUState *cpu);" % name)
            head.append("")
        head.append("void %s(CPUState *cpu) {" % name)
        head.append("    const uint32_t key = cpu->pc;")
        if shard:
            head.append("    if (psx_shard_enter(cpu, key, %s)) return;" % _u(func.entry))
        head.append("    ++g_psx_cyc_bb_defer;")
    head.append("    PsxCycLocal lc = {0u, 0, 0u, 0};")
    for name in sorted({r.var for r in ctx.spins.values()}):
        head.append("    PsxSpin %s = PSX_SPIN_INIT;" % name)
    if ctx.locals and regs:
        head.append("    uint32_t %s;" % ", ".join("R%d = cpu->gpr[%d]" % (r, r) for r in regs))
    head.append("    if (key != 0u) {")
    head.append("        cpu->pc = 0u;")
    head.append("        switch (key & 0x1FFFFFFFu) {")
    for p, l in sorted(resume.items()):
        head.append("        case 0x%08Xu: goto L_%08X;" % (p, l))
    head.append("        default: break;")
    head.append("        }")
    head.append("    }")
    if shared_name is not None:
        head.append("    switch (entry) {")
        for e in func.entries:
            head.append("    case %s: goto L_%08X;" % (_u(e), e))
        head.append("    default: return;")
        head.append("    }")
    else:
        head.append("    g_psx_last_fn_entry = %s;" % _u(func.entry))
        head.append("    goto L_%08X;" % func.entry)
    body.extend(head)
    body.extend(ctx.lines)
    if ctx.uses_out:
        body.append("out:")
        if ctx.locals:
            body.append("    " + _SPILL)
    if ctx.uses_out_spilled:
        body.append("out_spilled:")
    if ctx.uses_out or ctx.uses_out_spilled:
        body.append("    psx_cyc_local_sync(&lc);")
        body.append("    psx_cyc_batch_flush();" if shared_name is not None else "    psx_cyc_bb_defer_end();")
    else:
        # Every block leaves through a transfer, so the end is unreachable.
        pass
    body.append("}")
    if ctx.locals:
        body.append("#undef PSX_GPR_SPILL")
        body.append("#undef PSX_GPR_RELOAD")
    return "\n".join(line.rstrip(_MARK) for line in body) + "\n"


def emit_unknown_stub(name, rom_address, key, shared=False):
    return ("void %s(CPUState *cpu) {\n"
            "    /* not translatable: the dispatcher reports the gap */\n"
            "    psx_unknown_dispatch(cpu, %s, %s);\n"
            "}\n" % (name, _u(rom_address), _u(key)))


def emit_resume_entry(name, func_name, resume_addr):
    return ("void %s(CPUState *cpu) {\n"
            "    cpu->pc = %s;\n"
            "    %s(cpu);\n"
            "}\n" % (name, _u(resume_addr), func_name))


def emit_shared_wrapper(name, shared_name, entry):
    # An entry of a shared body names itself as entered only when it is
    # entered (pc 0), not when the dispatch table resumes the body through it.
    return ("void %s(CPUState *cpu) {\n"
            "    if (cpu->pc == 0u) g_psx_last_fn_entry = %s;\n"
            "    %s(cpu, %s);\n"
            "}\n" % (name, _u(entry), shared_name, _u(entry)))
