"""Code discovery: functions, their basic blocks and leaders.

Functions are found by recursive descent from the roots of an image (reset
and exception vectors, trampoline and vector stubs, the RAM kernel, the
game's entry, seeds) and from every call target met on the way; with
whole-image discovery also from the call targets and code pointers found by
scanning the image. A function is the code reachable from its entry by
branches and jumps that stay inside it; calls, returns, indirect jumps and
jumps to another function's entry leave it. Every branch target, every
return point after a call and every point after a system call is a leader:
a basic block starts there, and each leader is a resume point.

Words the CPU cannot execute (and a control transfer in a delay slot) are
never translated: the block ends before them and hands the address to the
dispatcher, so the interpreter meets them as the console would.
"""

from . import mips
from .image import phys

# How far the jump-table and constant searches look back.
_LOOKBACK = 24
_MAX_TABLE = 1024
_CONST_LOOKBACK = 512
_CALLEE_SAVED = frozenset(list(range(16, 24)) + [28, 29, 30])


class Block:
    __slots__ = ("start", "insns", "end", "next", "restore_state")

    def __init__(self, start):
        self.start = start
        self.insns = []
        self.end = None      # "fall", "cti", "syscall", "break", "exit"
        self.next = None     # fall-through / exit address
        self.restore_state = False


class Function:
    def __init__(self, region, entries):
        self.region = region
        self.entries = sorted(entries)   # more than one for a shared game body
        self.leaders = set()
        self.blocks = {}                 # leader -> Block
        self.insn_addrs = set()          # every translated instruction (delay slots included)
        self.calls = set()               # call targets (guest addresses)
        self.jump_tables = {}            # jr address -> list of targets
        self.untranslatable = False

    @property
    def entry(self):
        return self.entries[0]

    def code_ranges(self):
        """Contiguous byte ranges (start, length) of the translated code."""
        out = []
        for a in sorted(self.insn_addrs):
            if out and out[-1][0] + out[-1][1] == a:
                out[-1][1] += 4
            else:
                out.append([a, 4])
        return [(s, n) for s, n in out]

    def body_range(self):
        lo = min(phys(a) for a in self.insn_addrs)
        hi = max(phys(a) for a in self.insn_addrs) + 4
        return lo, hi


def _ends_block_after(insn):
    """Instructions after which the block ends though they have no delay slot."""
    if insn.kind in ("syscall", "break"):
        return True
    # An SR or Cause write may unmask an interrupt: it is taken at the block end.
    return insn.kind == "mtc0" and insn.rd in (12, 13)


def resolve_const(region, reg, before, lo_limit, depth=0):
    """The constant that straight-line code leaves in reg just before the
    instruction at `before`, found by looking back a few instructions."""
    if reg == 0:
        return 0
    if depth > 4:
        return None
    p = before - 4
    steps = 0
    # Compilers keep a table base in a saved register far from its use, so
    # the search runs back over branches (the table check validates it).
    while steps < _CONST_LOOKBACK and p >= lo_limit:
        w = region.word(p)
        if w is None:
            return None
        i = mips.decode(w, p)
        if i.kind == "jr" and i.rs == mips.RA:
            return None
        if i.is_call and reg not in _CALLEE_SAVED:
            return None
        if reg in i.writes:
            if i.kind == "lui":
                return (i.imm << 16) & mips.MASK32
            if i.kind == "alu_i" and i.name in ("addiu", "addi", "ori"):
                base = resolve_const(region, i.rs, p, lo_limit, depth + 1)
                if base is None:
                    return None
                if i.name == "ori":
                    return base | i.imm
                return (base + i.simm) & mips.MASK32
            return None
        p -= 4
        steps += 1
    return None


def find_jump_table(region, jr, lo_limit, is_code):
    """Targets of a switch table read by `lw rY, off(rB); jr rY`, when the
    table base is a constant and the entries point at code."""
    p = jr.addr - 4
    steps = 0
    lw = None
    while steps < _LOOKBACK and p >= lo_limit:
        w = region.word(p)
        if w is None:
            return None
        i = mips.decode(w, p)
        if jr.rs in i.writes:
            if i.name == "lw":
                lw = i
            break
        p -= 4
        steps += 1
    if lw is None:
        return None
    base = None
    index_reg = None
    q = lw.addr - 4
    steps = 0
    while steps < _LOOKBACK and q >= lo_limit:
        w = region.word(q)
        if w is None:
            return None
        i = mips.decode(w, q)
        if lw.rs in i.writes:
            if i.name == "addu":
                for a, b in ((i.rs, i.rt), (i.rt, i.rs)):
                    c = resolve_const(region, a, q, lo_limit)
                    if c is not None:
                        base, index_reg = c, b
                        break
            break
        q -= 4
        steps += 1
    if base is None:
        return None
    table = (base + lw.simm) & mips.MASK32
    # The bound: sltiu rT, rX, N on the index before it was scaled.
    count = None
    r = jr.addr - 4
    steps = 0
    while steps < 2 * _LOOKBACK and r >= lo_limit:
        w = region.word(r)
        if w is None:
            break
        i = mips.decode(w, r)
        if i.name == "sltiu" and i.imm > 0:
            count = i.imm
            break
        r -= 4
        steps += 1
    src = region.word if region.contains(table) else None
    targets = []
    limit = count if count is not None else _MAX_TABLE
    a = table
    while len(targets) < min(limit, _MAX_TABLE):
        w = src(a) if src else None
        if w is None or w & 3 or not is_code(w):
            break
        targets.append(w)
        a += 4
    if count is not None and len(targets) != count:
        return None
    return targets or None


def discover_function(region, entries, global_entries, is_code):
    """Finds the blocks of the function with these entries. global_entries
    holds every function entry of the image (exec addresses): a jump to one
    of them other than this function's own leaves the function."""
    f = Function(region, entries)
    own = set(entries)
    lo_limit = region.exec_addr(region.exec_lo)

    def internal(t):
        t = region.exec_addr(t)
        if not region.contains(t) or t & 3:
            return False
        if t in global_entries and t not in own:
            return False
        return region.word(t) is not None

    leaders = set(region.exec_addr(e) for e in entries)
    bad = set()
    seq = set()
    work = list(leaders)
    seen = set()
    while work:
        a = work.pop()
        if a in seen:
            continue
        seen.add(a)
        p = a
        while True:
            if p in seq:
                break
            if p != a and p in global_entries and p not in own:
                break   # falls into another function: leaves there
            w = region.word(p)
            if w is None:
                break
            i = mips.decode(w, p)
            if i.kind == "invalid":
                bad.add(p)
                break
            if i.is_cti:
                dw = region.word(p + 4)
                d = mips.decode(dw, p + 4) if dw is not None else None
                if d is None or d.kind == "invalid" or d.is_cti:
                    bad.add(p)
                    break
                f.insn_addrs.add(p)
                f.insn_addrs.add(p + 4)
                succ = []
                if i.kind in ("branch", "regimm"):
                    if i.link is not None:
                        f.calls.add(i.target)
                    elif internal(i.target):
                        succ.append(i.target)
                    if i.cond or i.link is not None:
                        succ.append(p + 8)
                elif i.kind == "j":
                    if internal(i.target):
                        succ.append(i.target)
                elif i.kind == "jal":
                    f.calls.add(i.target)
                    succ.append(p + 8)
                elif i.kind == "jalr":
                    succ.append(p + 8)
                elif i.kind == "jr" and i.rs != mips.RA:
                    tbl = find_jump_table(region, i, lo_limit, is_code)
                    if tbl:
                        tbl = [region.exec_addr(t) for t in tbl if region.contains(t)]
                        f.jump_tables[p] = tbl
                        succ.extend(tbl)
                for s in succ:
                    s = region.exec_addr(s)
                    if region.contains(s):
                        leaders.add(s)
                        work.append(s)
                break
            f.insn_addrs.add(p)
            if _ends_block_after(i):
                if i.kind != "break":
                    leaders.add(p + 4)
                    work.append(p + 4)
                break
            seq.add(p)
            p += 4

    # Leaders whose first word cannot run are exits, not blocks.
    leaders = {l for l in leaders if l not in bad and region.word(l) is not None
               and l in f.insn_addrs}
    if not any(region.exec_addr(e) in leaders for e in entries):
        f.untranslatable = True
        f.insn_addrs = set()
        return f
    f.leaders = leaders
    f.insn_addrs = set()
    for l in sorted(leaders):
        b = Block(l)
        p = l
        while True:
            if p != l and p in leaders:
                b.end, b.next = "fall", p
                break
            if p in bad or region.word(p) is None or (p != l and p in global_entries and p not in own):
                b.end, b.next = "exit", p
                break
            i = mips.decode(region.word(p), p)
            b.insns.append(i)
            f.insn_addrs.add(p)
            if i.is_cti:
                d = mips.decode(region.word(p + 4), p + 4)
                b.insns.append(d)
                f.insn_addrs.add(p + 4)
                b.end, b.next = "cti", p + 8
                break
            if _ends_block_after(i):
                b.end = "break" if i.kind == "break" else ("syscall" if i.kind == "syscall" else "fall")
                b.next = p + 4
                break
            p += 4
        b.restore_state = _is_restore_state(b)
        f.blocks[l] = b
    return f


_RESTORED = frozenset([mips.RA, mips.SP, mips.FP, mips.GP] + list(range(16, 24)))


def _is_restore_state(block):
    """The long-jump shape: ra, sp, fp, s0-s7 and gp reloaded, v0 set, and a
    return through ra."""
    last = block.insns[-2] if len(block.insns) >= 2 else None
    if last is None or last.kind != "jr" or last.rs != mips.RA:
        return False
    loaded = {i.rt for i in block.insns if i.name == "lw"}
    wrote_v0 = any(mips.V0 in i.writes and i.name != "lw" or (i.name == "lw" and i.rt == mips.V0)
                   for i in block.insns)
    return _RESTORED <= loaded and wrote_v0


def plausible_entry(region, addr):
    """Whether a code pointer found in data looks like a function start."""
    addr = region.exec_addr(addr)
    if addr & 3 or not region.contains(addr):
        return False
    for k in range(3):
        w = region.word(addr + 4 * k)
        if w is None or not mips.looks_like_code(w):
            return False
    if region.word(addr) == 0:
        return False
    if phys(addr) == region.exec_lo:
        return True
    prev8 = region.word(addr - 8)
    prev4 = region.word(addr - 4)
    if prev8 is not None and mips.is_unconditional_transfer(mips.decode(prev8, addr - 8)):
        return True
    return prev4 == 0 and prev8 == 0


def discover_image(regions, roots, whole_image, progress=None):
    """All functions of an image. roots: guest addresses. Returns a dict
    exec address -> Function (one per entry; shared game bodies are formed
    later by group_overlaps)."""
    def region_of(a):
        for r in regions:
            if r.contains(a):
                return r
        return None

    def is_code(a):
        r = region_of(a)
        return r is not None and r.word(a) is not None and mips.looks_like_code(r.word(a))

    entries = set()
    for a in roots:
        r = region_of(a)
        if r is not None and not (a & 3):
            entries.add(r.exec_addr(a))
    fixed = set(entries)     # roots and call targets: always functions
    scanned = set()          # code pointers found in data: maybe case labels
    if whole_image:
        for r in regions:
            for a in _scan_candidates(r, regions):
                rr = region_of(a)
                if rr is not None and plausible_entry(rr, a):
                    scanned.add(rr.exec_addr(a))
        entries |= scanned
    funcs = {}
    rounds = 0
    while True:
        rounds += 1
        new = set()
        funcs = {}
        for e in sorted(entries):
            r = region_of(e)
            f = discover_function(r, [e], entries, is_code)
            funcs[e] = f
            for c in f.calls:
                rc = region_of(c)
                if rc is not None and not (c & 3):
                    ce = rc.exec_addr(c)
                    if rc.word(ce) is not None:
                        fixed.add(ce)
                        if ce not in entries:
                            new.add(ce)
        # A data pointer that is a switch-table target of some function is a
        # case label of that function, not a function of its own.
        cases = set()
        for f in funcs.values():
            for tbl in f.jump_tables.values():
                cases.update(tbl)
        drop = {e for e in entries if e in cases and e not in fixed}
        if progress:
            progress(rounds, len(entries))
        if not new and not drop:
            return funcs
        entries = (entries | new) - drop


def _scan_candidates(region, regions):
    """Call targets of JAL words and code pointers in a region's bytes."""
    out = []
    a = region.exec_addr(region.exec_lo)
    end = region.exec_addr(region.exec_hi) if region.exec_hi else a
    while a < end:
        w = region.word(a)
        if w is not None:
            if w >> 26 == 0x03:
                out.append(((a + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2))
            if w & 0xE0000000 in (0x80000000, 0xA0000000) and not (w & 3):
                out.append(w)
        a += 4
    return out


def group_overlaps(funcs, global_entries, is_code):
    """Game functions whose bodies share code become one shared body:
    returns a list of Functions, some with several entries."""
    parent = {e: e for e in funcs}

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    changed = True
    groups = {e: [e] for e in funcs}
    bodies = dict(funcs)
    while changed:
        changed = False
        owner = {}
        for root, f in bodies.items():
            for a in f.insn_addrs:
                o = owner.get(a)
                if o is None:
                    owner[a] = root
                elif find(o) != find(root):
                    ra, rb = find(o), find(root)
                    parent[max(ra, rb)] = min(ra, rb)
                    changed = True
        if changed:
            groups = {}
            for e in funcs:
                groups.setdefault(find(e), []).append(e)
            bodies = {}
            for root, members in groups.items():
                if len(members) == 1:
                    bodies[root] = funcs[members[0]]
                else:
                    r = funcs[members[0]].region
                    bodies[root] = discover_function(r, members, global_entries, is_code)
    return list(bodies.values())
