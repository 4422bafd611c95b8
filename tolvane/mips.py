"""MIPS R3000A instruction decoding tables.

decode(word, addr) returns an Insn: its fields, its kind, the registers it
reads and writes, its control transfer (with the target where the word
fixes it) and the register mask that its cycle step passes. The tables hold
exactly the instructions the console's CPU executes; everything else decodes
as kind "invalid" with the reason the interpreter would record.
"""

# Register names, for comments in the emitted code.
REG_NAMES = (
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
    "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7",
    "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
)
RA, SP, FP, GP, V0 = 31, 29, 30, 28, 2

# Roles for the cycle step's register mask: 1 = rs, 2 = rt, 4 = rd, 8 = r31
# (the interpreter charges with the same tables, so both paths agree on
# every cycle).
_RS, _RT, _RD, _R31 = 1, 2, 4, 8

# Primary opcodes: (mnemonic, kind, roles).
PRIMARY = {
    0x02: ("j", "j", 0),
    0x03: ("jal", "jal", _R31),
    0x04: ("beq", "branch", _RS | _RT),
    0x05: ("bne", "branch", _RS | _RT),
    0x06: ("blez", "branch", _RS),
    0x07: ("bgtz", "branch", _RS),
    0x08: ("addi", "alu_i", _RS | _RT),
    0x09: ("addiu", "alu_i", _RS | _RT),
    0x0A: ("slti", "alu_i", _RS | _RT),
    0x0B: ("sltiu", "alu_i", _RS | _RT),
    0x0C: ("andi", "alu_i", _RS | _RT),
    0x0D: ("ori", "alu_i", _RS | _RT),
    0x0E: ("xori", "alu_i", _RS | _RT),
    0x0F: ("lui", "lui", _RT),
    0x20: ("lb", "load", _RS),
    0x21: ("lh", "load", _RS),
    0x22: ("lwl", "load", _RS),
    0x23: ("lw", "load", _RS),
    0x24: ("lbu", "load", _RS),
    0x25: ("lhu", "load", _RS),
    0x26: ("lwr", "load", _RS),
    0x28: ("sb", "store", _RS | _RT),
    0x29: ("sh", "store", _RS | _RT),
    0x2A: ("swl", "store", _RS | _RT),
    0x2B: ("sw", "store", _RS | _RT),
    0x2E: ("swr", "store", _RS | _RT),
    0x32: ("lwc2", "lwc2", 0),
    0x3A: ("swc2", "swc2", 0),
}

# SPECIAL functs: (mnemonic, kind, roles).
SPECIAL = {
    0x00: ("sll", "shift", _RT | _RD),
    0x02: ("srl", "shift", _RT | _RD),
    0x03: ("sra", "shift", _RT | _RD),
    0x04: ("sllv", "shiftv", _RS | _RT | _RD),
    0x06: ("srlv", "shiftv", _RS | _RT | _RD),
    0x07: ("srav", "shiftv", _RS | _RT | _RD),
    0x08: ("jr", "jr", _RS | _RD),
    0x09: ("jalr", "jalr", _RS | _RD),
    0x0C: ("syscall", "syscall", 0),
    0x0D: ("break", "break", 0),
    0x0F: ("sync", "nop", 0),
    0x10: ("mfhi", "mfhi", _RD),
    0x11: ("mthi", "mthi", _RS),
    0x12: ("mflo", "mflo", _RD),
    0x13: ("mtlo", "mtlo", _RS),
    0x18: ("mult", "muldiv", _RS | _RT),
    0x19: ("multu", "muldiv", _RS | _RT),
    0x1A: ("div", "muldiv", _RS | _RT),
    0x1B: ("divu", "muldiv", _RS | _RT),
    0x20: ("add", "alu_r", _RS | _RT | _RD),
    0x21: ("addu", "alu_r", _RS | _RT | _RD),
    0x22: ("sub", "alu_r", _RS | _RT | _RD),
    0x23: ("subu", "alu_r", _RS | _RT | _RD),
    0x24: ("and", "alu_r", _RS | _RT | _RD),
    0x25: ("or", "alu_r", _RS | _RT | _RD),
    0x26: ("xor", "alu_r", _RS | _RT | _RD),
    0x27: ("nor", "alu_r", _RS | _RT | _RD),
    0x2A: ("slt", "alu_r", _RS | _RT | _RD),
    0x2B: ("sltu", "alu_r", _RS | _RT | _RD),
}

# REGIMM by rt: (mnemonic, branch when rs >= 0, links r31).
REGIMM = {
    0x00: ("bltz", False, False),
    0x01: ("bgez", True, False),
    0x10: ("bltzal", False, True),
    0x11: ("bgezal", True, True),
}

# COP0 moves by rs; RFE is rs 16 with funct 16.
COP0_MOVES = {0x00: "mfc0", 0x02: "mfc0", 0x04: "mtc0", 0x06: "mtc0"}
# COP2 moves by rs; rs 16 and above is a GTE command.
COP2_MOVES = {0x00: "mfc2", 0x02: "cfc2", 0x04: "mtc2", 0x06: "ctc2"}

# GTE registers whose move is the plain stored word (the register file is
# kept in canonical form); every other register goes through the GTE's
# read and write functions.
GTE_DATA_PLAIN_READ = frozenset({0, 2, 4, 6, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27, 30})
GTE_DATA_PLAIN_WRITE = frozenset({0, 2, 4, 6, 20, 21, 22, 23, 24, 25, 26, 27})
_GTE_CTRL_SHORT = frozenset({4, 12, 20, 26, 27, 29, 30})
GTE_CTRL_PLAIN_READ = frozenset(set(range(32)) - _GTE_CTRL_SHORT)
GTE_CTRL_PLAIN_WRITE = frozenset(set(range(32)) - _GTE_CTRL_SHORT - {31})

# Kinds that end a basic block after their delay slot.
CTI_KINDS = frozenset({"j", "jal", "jr", "jalr", "branch", "regimm"})

MASK32 = 0xFFFFFFFF


def sext16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


class Insn:
    """One decoded instruction word at a guest address."""

    __slots__ = ("addr", "word", "op", "rs", "rt", "rd", "sa", "funct", "imm", "simm",
                 "name", "kind", "roles", "reads", "writes", "target", "link",
                 "cond", "reason")

    def __init__(self, addr, word):
        self.addr = addr & MASK32
        self.word = word & MASK32
        self.op = word >> 26
        self.rs = (word >> 21) & 31
        self.rt = (word >> 16) & 31
        self.rd = (word >> 11) & 31
        self.sa = (word >> 6) & 31
        self.funct = word & 63
        self.imm = word & 0xFFFF
        self.simm = sext16(word)
        self.name = "invalid"
        self.kind = "invalid"
        self.roles = 0
        self.reads = ()
        self.writes = ()
        self.target = None   # fixed transfer target (branches, J, JAL)
        self.link = None     # register that receives addr + 8
        self.cond = False    # conditional branch
        self.reason = None   # why the word is not executable

    # --- properties the discovery and the emitter ask -------------------
    @property
    def is_cti(self):
        return self.kind in CTI_KINDS

    @property
    def is_call(self):
        return self.kind in ("jal", "jalr") or (self.kind == "regimm" and self.link is not None)

    @property
    def is_nop(self):
        return self.word == 0 or self.kind == "nop"

    def regmask(self):
        """The cycle step's register mask (bit n = register n)."""
        m = 0
        if self.roles & _RS:
            m |= 1 << self.rs
        if self.roles & _RT:
            m |= 1 << self.rt
        if self.roles & _RD:
            m |= 1 << self.rd
        if self.roles & _R31:
            m |= 1 << 31
        if m == 0 and self.is_nop:
            m = 1
        return m

    def text(self):
        """Disassembly for comments."""
        r = REG_NAMES
        k, n = self.kind, self.name
        if self.word == 0:
            return "nop"
        if k == "invalid":
            return "invalid 0x%08X (%s)" % (self.word, self.reason)
        if k == "alu_r":
            return "%s %s, %s, %s" % (n, r[self.rd], r[self.rs], r[self.rt])
        if k == "alu_i":
            imm = self.simm if n in ("addi", "addiu", "slti", "sltiu") else self.imm
            return "%s %s, %s, %s" % (n, r[self.rt], r[self.rs], hex(imm) if imm >= 0 else "-" + hex(-imm))
        if k == "lui":
            return "lui %s, 0x%04X" % (r[self.rt], self.imm)
        if k == "shift":
            return "%s %s, %s, %d" % (n, r[self.rd], r[self.rt], self.sa)
        if k == "shiftv":
            return "%s %s, %s, %s" % (n, r[self.rd], r[self.rt], r[self.rs])
        if k in ("load", "store"):
            return "%s %s, %d(%s)" % (n, r[self.rt], self.simm, r[self.rs])
        if k in ("lwc2", "swc2"):
            return "%s $%d, %d(%s)" % (n, self.rt, self.simm, r[self.rs])
        if k in ("branch", "regimm"):
            ops = [r[self.rs]] + ([r[self.rt]] if n in ("beq", "bne") else [])
            return "%s %s, 0x%08X" % (n, ", ".join(ops), self.target)
        if k in ("j", "jal"):
            return "%s 0x%08X" % (n, self.target)
        if k == "jr":
            return "jr %s" % r[self.rs]
        if k == "jalr":
            return "jalr %s, %s" % (r[self.rd], r[self.rs])
        if k in ("mfhi", "mflo"):
            return "%s %s" % (n, r[self.rd])
        if k in ("mthi", "mtlo"):
            return "%s %s" % (n, r[self.rs])
        if k == "muldiv":
            return "%s %s, %s" % (n, r[self.rs], r[self.rt])
        if k in ("mfc0", "mtc0", "mfc2", "mtc2", "cfc2", "ctc2"):
            return "%s %s, $%d" % (n, r[self.rt], self.rd)
        if k == "gte":
            return "cop2 0x%07X" % (self.word & 0x1FFFFFF)
        if k in ("syscall", "break"):
            return "%s 0x%05X" % (n, self.word >> 6)
        return n


def _set(kind_name, insn, kind, roles, reads=(), writes=()):
    insn.name = kind_name
    insn.kind = kind
    insn.roles = roles
    insn.reads = tuple(x for x in reads)
    insn.writes = tuple(x for x in writes if x != 0)


def decode(word, addr):
    """Decodes one instruction word fetched at guest address addr."""
    i = Insn(addr, word)
    op = i.op
    rs, rt, rd = i.rs, i.rt, i.rd
    if op == 0x00:
        ent = SPECIAL.get(i.funct)
        if ent is None:
            i.reason = "SPECIAL funct"
            return i
        name, kind, roles = ent
        if kind == "shift":
            _set(name, i, kind, roles, (rt,), (rd,))
        elif kind in ("shiftv", "alu_r"):
            _set(name, i, kind, roles, (rs, rt), (rd,))
        elif kind == "jr":
            _set(name, i, kind, roles, (rs,))
        elif kind == "jalr":
            _set(name, i, kind, roles, (rs,), (rd,))
            i.link = rd
        elif kind in ("mfhi", "mflo"):
            _set(name, i, kind, roles, (), (rd,))
        elif kind in ("mthi", "mtlo"):
            _set(name, i, kind, roles, (rs,))
        elif kind == "muldiv":
            _set(name, i, kind, roles, (rs, rt))
        else:
            _set(name, i, kind, roles)
        return i
    if op == 0x01:
        ent = REGIMM.get(rt)
        if ent is None:
            i.reason = "REGIMM rt"
            return i
        name, _ge, link = ent
        _set(name, i, "regimm", _RS | (_R31 if link else 0), (rs,), (31,) if link else ())
        i.cond = True
        i.link = 31 if link else None
        i.target = (i.addr + 4 + (i.simm << 2)) & MASK32
        return i
    if op == 0x10:
        if rs == 0x10 and i.funct == 0x10:
            _set("rfe", i, "rfe", 0)
            return i
        name = COP0_MOVES.get(rs)
        if name is None:
            i.reason = "COP0 op"
            return i
        if name == "mfc0":
            _set(name, i, name, 0, (), (rt,))
        else:
            _set(name, i, name, 0, (rt,))
        return i
    if op == 0x12:
        if rs >= 0x10:
            _set("cop2", i, "gte", 0)
            return i
        name = COP2_MOVES.get(rs)
        if name is None:
            i.reason = "COP2 op"
            return i
        if name in ("mfc2", "cfc2"):
            _set(name, i, name, 0, (), (rt,))
        else:
            _set(name, i, name, 0, (rt,))
        return i
    ent = PRIMARY.get(op)
    if ent is None:
        i.reason = "primary opcode"
        return i
    name, kind, roles = ent
    if kind == "j":
        _set(name, i, kind, roles)
        i.target = ((i.addr + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2)
    elif kind == "jal":
        _set(name, i, kind, roles, (), (31,))
        i.target = ((i.addr + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2)
        i.link = 31
    elif kind == "branch":
        reads = (rs, rt) if name in ("beq", "bne") else (rs,)
        _set(name, i, kind, roles, reads)
        i.cond = not (name == "beq" and rs == rt)
        i.target = (i.addr + 4 + (i.simm << 2)) & MASK32
    elif kind == "alu_i":
        _set(name, i, kind, roles, (rs,), (rt,))
    elif kind == "lui":
        _set(name, i, kind, roles, (), (rt,))
    elif kind == "load":
        reads = (rs, rt) if name in ("lwl", "lwr") else (rs,)
        _set(name, i, kind, roles, reads, (rt,))
    elif kind == "store":
        _set(name, i, kind, roles, (rs, rt))
    elif kind in ("lwc2", "swc2"):
        _set(name, i, kind, roles, (rs,))
    return i


def is_unconditional_transfer(insn):
    """J, JR and BEQ rX, rX: control never reaches addr + 8 from here."""
    return insn.kind in ("j", "jr") or (insn.kind == "branch" and not insn.cond)


def looks_like_code(word):
    """A word the CPU can execute (the interpreter's decodability test plus
    the COP0 and COP2 forms this decoder accepts)."""
    return word == 0 or decode(word, 0).kind != "invalid"
