"""Widescreen cull and backdrop sites in translated code.

game.toml names the guest instructions of the game's own visibility tests
([widescreen.cull] lists, [[widescreen.cull.keep]], [[widescreen.signed_x_bound]])
and the SH instructions that store its backdrops' x ([widescreen.backdrop]
x_sites).
The interpreter asks the runtime at every such instruction whether it is a
site and substitutes a widened value; translated code has its sites fixed
here, when it is generated: at each listed instruction the emitter writes
the same runtime calls the interpreter makes there, in the interpreter's
order (the first hook that applies decides), so a site behaves alike
translated and interpreted. Keep and signed-bound sites carry the
instruction word: the runtime compares it with its own list, as it does for
the interpreter. While the runtime's margin is 0 every call answers the
plain result, and a backdrop x is the plain x while the picture is neither
squeezed nor widened.

Helpers take the emitter's context (ctx.region.ws_sites, ctx.w, ctx.new).
"""

PHYS = 0x1FFFFFFF


def _u(v):
    return "0x%08Xu" % (v & 0xFFFFFFFF)


def _r(reg):
    return "0u" if reg == 0 else "cpu->gpr[%d]" % reg


def _sites(ctx):
    return getattr(ctx.region, "ws_sites", None)


def _has(ws, kind, i):
    return (i.addr & PHYS) in ws.lists[kind]


def _keep(ws, i):
    """A keep site whose expected word is the instruction translated."""
    k = ws.keep.get(i.addr & PHYS)
    return k is not None and k[0] == i.word


def _signed(ws, i):
    return ws.signed_x_bound.get(i.addr & PHYS) == i.word


def _assign(ctx, reg, expr, ind):
    if reg == 0:
        ctx.w("(void)(%s);" % expr, ind)
    else:
        ctx.w("cpu->gpr[%d] = %s;" % (reg, expr), ind)


def _compare(ctx, i, ind, plain, static, keep):
    """rt (rd) = the keep site's answer, else the first static widening,
    else the plain compare; plain and static are C expressions of the
    operand temp."""
    c, v = ctx.new("c"), ctx.new("v")
    ctx.w("const int %s = %s;" % (c, plain), ind)
    ctx.w("int %s = %s;" % (v, c), ind)
    if keep:
        call = "psx_ws_cull_keep_site(%s, %s, %s, &%s)" % (_u(i.addr), _u(i.word), c, v)
        ctx.w(("if (!%s) %s = %s;" % (call, v, static)) if static else "(void)%s;" % call, ind)
    else:
        ctx.w("%s = %s;" % (v, static), ind)
    return v


def emit_plain(ctx, i, ind):
    """Writes the semantics of an instruction at a site; False when the
    instruction is no site (the emitter writes its plain form)."""
    ws = _sites(ctx)
    if ws is None:
        return False
    n = i.name
    if n in ("addi", "addiu"):
        return _addi(ctx, ws, i, ind)
    if n in ("slti", "sltiu"):
        return _slti(ctx, ws, i, ind)
    if n == "ori" and i.rs == 0 and i.rt != 0 and _signed(ws, i):
        ctx.w("if (psx_ws_is_signed_x_bound_site(%s, %s)) {" % (_u(i.addr), _u(i.word)), ind)
        _assign(ctx, i.rt, "(uint32_t)psx_ws_screen_x_bound(%d)" % i.imm, ind + 1)
        ctx.w("} else {", ind)
        _assign(ctx, i.rt, "0x%04Xu" % i.imm, ind + 1)
        ctx.w("}", ind)
        return True
    if i.kind == "lui" and _signed(ws, i):
        ctx.w("if (psx_ws_is_signed_x_bound_site(%s, %s)) {" % (_u(i.addr), _u(i.word)), ind)
        _assign(ctx, i.rt, "(uint32_t)psx_ws_player_x_bound((int32_t)%s)" % _u(i.imm << 16), ind + 1)
        ctx.w("} else {", ind)
        _assign(ctx, i.rt, _u(i.imm << 16), ind + 1)
        ctx.w("}", ind)
        return True
    if n in ("sub", "subu") and i.rs == 0 and _has(ws, "negsub_sites", i):
        return _negsub(ctx, i, ind)
    if n in ("slt", "sltu") and _keep(ws, i):
        a, b = _r(i.rs), _r(i.rt)
        plain = ("(int32_t)%s < (int32_t)%s" % (a, b)) if n == "slt" else "%s < %s" % (a, b)
        ctx.w("{", ind)
        v = _compare(ctx, i, ind + 1, plain, None, True)
        _assign(ctx, i.rd, "(uint32_t)%s" % v, ind + 1)
        ctx.w("}", ind)
        return True
    return False


def _addi(ctx, ws, i, ind):
    signed = i.name == "addiu" and i.rs == 0 and i.rt != 0 and _signed(ws, i)
    lower, upper = _has(ws, "bias_lower_sites", i), _has(ws, "bias_sites", i)
    if not (signed or lower or upper):
        return False
    inner = ind
    if signed:
        ctx.w("if (psx_ws_is_signed_x_bound_site(%s, %s)) {" % (_u(i.addr), _u(i.word)), ind)
        _assign(ctx, i.rt, "(uint32_t)psx_ws_screen_x_bound(%d)" % i.simm, ind + 1)
        ctx.w("} else {", ind)
        inner = ind + 1
    # The sum, then the activation margin taken off or added.
    s = ctx.new("s")
    ctx.w("uint32_t %s;" % s, inner)
    if i.name == "addi":
        t = ctx.new("r")
        ctx.w("int32_t %s;" % t, inner)
        ctx.w("if (__builtin_add_overflow((int32_t)%s, (int32_t)%d, &%s)) {" % (_r(i.rs), i.simm, t), inner)
        ctx.w("cpu->pc = %s;" % _u(i.addr), inner + 1)
        ctx.w("psx_arith_overflow(cpu);", inner + 1)
        ctx.w("cpu->pc = 0u;", inner + 1)
        ctx.w(ctx.goto_out(), inner + 1)
        ctx.w("}", inner)
        ctx.w("%s = (uint32_t)%s;" % (s, t), inner)
    else:
        ctx.w("%s = %s + %s;" % (s, _r(i.rs), _u(i.simm)), inner)
    if lower:
        ctx.w("%s -= (uint32_t)psx_ws_activation_margin();" % s, inner)
    if upper:
        ctx.w("%s += (uint32_t)psx_ws_activation_margin();" % s, inner)
    _assign(ctx, i.rt, s, inner)
    if signed:
        ctx.w("}", ind)
    return True


def _slti(ctx, ws, i, ind):
    keep = _keep(ws, i)
    a = ctx.new("a")
    if i.name == "slti":
        plain = "(int32_t)%s < %d" % (a, i.simm)
        if _has(ws, "depth_sites", i):
            static = "(int32_t)%s < psx_ws_depth_bound(%d)" % (a, i.simm)
        elif _has(ws, "slti_lower_sites", i):
            static = "psx_ws_cull_slti_lower((int32_t)%s, %d)" % (a, i.simm)
        elif _has(ws, "slti_sites", i):
            static = "psx_ws_cull_slti((int32_t)%s, %d)" % (a, i.simm)
        else:
            static = None
    else:
        plain = "%s < %s" % (a, _u(i.simm))
        if _has(ws, "depth_sites", i):
            static = "%s < (uint32_t)psx_ws_depth_bound(%d)" % (a, i.simm)
        elif _has(ws, "vxrange_sites", i):
            static = "psx_ws_cull_vxrange((int32_t)%s, %d)" % (a, i.simm)
        elif _has(ws, "range_sites", i):
            static = "%s < (uint32_t)(%d + 2 * psx_ws_activation_margin())" % (a, i.simm)
        else:
            static = None
    if not (keep or static):
        return False
    ctx.w("{", ind)
    ctx.w("const uint32_t %s = %s;" % (a, _r(i.rs)), ind + 1)
    v = _compare(ctx, i, ind + 1, plain, static, keep)
    _assign(ctx, i.rt, "(uint32_t)%s" % v, ind + 1)
    ctx.w("}", ind)
    return True


def _negsub(ctx, i, ind):
    b = _r(i.rt)
    if i.name == "subu":
        _assign(ctx, i.rd, "0u - ((uint32_t)psx_ws_x_margin() + %s)" % b, ind)
        return True
    # SUB traps as it always does while the margin is 0.
    m = ctx.new("m")
    ctx.w("const uint32_t %s = (uint32_t)psx_ws_x_margin();" % m, ind)
    ctx.w("if (%s != 0u) {" % m, ind)
    _assign(ctx, i.rd, "0u - (%s + %s)" % (m, b), ind + 1)
    ctx.w("} else {", ind)
    t = ctx.new("r")
    ctx.w("int32_t %s;" % t, ind + 1)
    ctx.w("if (__builtin_sub_overflow((int32_t)0, (int32_t)%s, &%s)) {" % (b, t), ind + 1)
    ctx.w("cpu->pc = %s;" % _u(i.addr), ind + 2)
    ctx.w("psx_arith_overflow(cpu);", ind + 2)
    ctx.w("cpu->pc = 0u;", ind + 2)
    ctx.w(ctx.goto_out(), ind + 2)
    ctx.w("}", ind + 1)
    _assign(ctx, i.rd, "(uint32_t)%s" % t, ind + 1)
    ctx.w("}", ind)
    return True


def load_expr(ctx, i, expr):
    """The loaded value an LW, LH or LHU at a site passes on."""
    ws = _sites(ctx)
    if ws is None or i.name not in ("lw", "lh", "lhu"):
        return expr
    if i.name == "lw" and _has(ws, "plane_nx_sites", i):
        return "(uint32_t)psx_ws_plane_nx((int32_t)(%s))" % expr
    if i.name == "lw" and _has(ws, "xclip_load_sites", i):
        return "(uint32_t)psx_ws_xclip_bound((int32_t)(%s))" % expr
    if _has(ws, "clip_edge_x_load_sites", i):
        return "(uint32_t)psx_ws_clip_edge_x((int32_t)(%s), psx_ws_clip_edge_width())" % expr
    return expr


def store_value(ctx, i, expr):
    """The halfword an SH at a backdrop x site stores: the runtime's
    backdrop x of the register's low half taken as signed."""
    ws = _sites(ctx)
    if ws is None or i.name != "sh" or (i.addr & PHYS) not in ws.backdrop_x:
        return expr
    return "(uint32_t)psx_ws_backdrop_x((int16_t)(%s & 0xFFFFu))" % expr


def branch_cond(ctx, i, plain):
    """The taken condition of a branch (plain: its own, None for BEQ r, r),
    or None when the branch stays unconditional."""
    ws = _sites(ctx)
    if ws is None:
        return plain
    a = "(int32_t)%s" % _r(i.rs)
    if i.name == "bltz" and _has(ws, "bltz_sites", i):
        return "psx_ws_cull_bltz(%s)" % a
    if i.name == "bgez" and _has(ws, "bgez_sites", i):
        return "psx_ws_cull_bgez(%s)" % a
    if i.kind in ("branch", "regimm") and _has(ws, "branch_keep_sites", i):
        # Not taken while the margin is at least 1.
        if plain is None:
            return "psx_ws_x_margin() < 1"
        return "(%s) && psx_ws_x_margin() < 1" % plain
    return plain

