"""Tests of the code generator (tolvane/): decoding tables against words made
by the cross assembler, discovery against the guest programs' symbol tables,
every emitted unit compiled as C11 -Wall -Werror against the runtime header,
translated guest programs run in a small harness, the table checker, the
command line's progress lines and exit statuses, the disc-set script, and
overlay shards built by gcc and tcc from a small code image.

Environment (set by CTest): TOLVANE_SRC (the source tree), TOLVANE_BUILD
(the build tree with guest/ and tools/), TOLVANE_CC (the C compiler)."""

import ctypes
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SRC = os.environ.get("TOLVANE_SRC", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD = os.environ.get("TOLVANE_BUILD", os.path.join(SRC, "build-release"))
CC = os.environ.get("TOLVANE_CC", "cc")
GUEST = os.path.join(BUILD, "guest")
sys.path.insert(0, SRC)

from tolvane import check_tables, discovery, emitter, generate, mips, progress  # noqa: E402
from tolvane.image import Region, KSEG0  # noqa: E402

CLI = os.path.join(SRC, "tolvane", "tolvane_cli.py")
PROGRAMS = ["hello", "sum1to1000", "tty_format", "kernel_threads", "gpu_fill", "gte_rtps"]


def assemble(text, tmp):
    """Little-endian words of an R3000 assembly snippet."""
    src = os.path.join(tmp, "s.s")
    with open(src, "w") as fh:
        fh.write(".set noreorder\n.set noat\n.text\n" + text + "\n")
    obj = os.path.join(tmp, "s.o")
    binf = os.path.join(tmp, "s.bin")
    subprocess.run(["mipsel-linux-gnu-as", "-march=r3000", "-mno-shared", "-o", obj, src], check=True)
    subprocess.run(["mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, binf], check=True)
    with open(binf, "rb") as f:
        data = f.read()
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def compile_c(files, out_obj_dir, extra=()):
    for f in files:
        r = subprocess.run([CC, "-std=c11", "-Wall", "-Werror", "-I", SRC, "-c", f, "-o",
                            os.path.join(out_obj_dir, os.path.basename(f) + ".o")] + list(extra),
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("%s does not compile:\n%s" % (f, r.stderr[:3000]))


def run_cli(args):
    r = subprocess.run([sys.executable, CLI] + args, capture_output=True)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def make_project(tmp, exe_name="SUM1000.EXE", program="sum1to1000", extra_toml=""):
    root = os.path.join(tmp, "proj")
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    open(os.path.join(root, ".gitignore"), "w").close()
    shutil.copy(os.path.join(GUEST, program + ".exe"), os.path.join(root, "bin", exe_name))
    with open(os.path.join(root, "game.toml"), "w") as fh:
        fh.write('[game]\nname = "test"\nexe = "bin/%s"\n\n[recompiler]\nseeds = "seeds"\n%s' % (exe_name, extra_toml))
    return root


def make_disc(tmp, boot_line, files):
    tree = os.path.join(tmp, "tree")
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(tree, "SYSTEM.CNF"), "w", newline="\r\n") as fh:
        fh.write("BOOT = %s\nTCB = 4\n" % boot_line)
    for name, src in files.items():
        shutil.copy(src, os.path.join(tree, name))
    stem = os.path.join(tmp, "disc")
    subprocess.run([os.path.join(BUILD, "tools", "psx-disc-build"), "--tree", tree, "--out", stem, "--volume-id", "T"],
                   check=True, capture_output=True)
    return stem


# ------------------------------------------------------------------ decoding

class DecodeTest(unittest.TestCase):
    """Each row: assembly, then the expected mnemonic, kind, cycle-step
    register mask and control-transfer target (worked out by hand)."""

    CASES = [
        ("addu $v0, $a0, $a1", "addu", "alu_r", (1 << 2) | (1 << 4) | (1 << 5), None),
        ("addiu $t0, $t1, -4", "addiu", "alu_i", (1 << 8) | (1 << 9), None),
        ("lui $at, 0x8001", "lui", "lui", 1 << 1, None),
        ("sll $zero, $zero, 0", "sll", "shift", 1, None),
        ("srav $t0, $t1, $t2", "srav", "shiftv", (1 << 8) | (1 << 9) | (1 << 10), None),
        ("lw $t0, 16($sp)", "lw", "load", 1 << 29, None),
        ("lwl $t0, 3($a0)", "lwl", "load", 1 << 4, None),
        ("sw $ra, 20($sp)", "sw", "store", (1 << 29) | (1 << 31), None),
        ("swr $t1, 0($a1)", "swr", "store", (1 << 5) | (1 << 9), None),
        ("jal 0x80012340", "jal", "jal", 1 << 31, 0x80012340),
        ("j 0x80010000", "j", "j", 1, 0x80010000),
        ("jr $ra", "jr", "jr", 1 << 31 | 1, None),
        ("jalr $ra, $t9", "jalr", "jalr", (1 << 25) | (1 << 31), None),
        ("mult $a0, $a1", "mult", "muldiv", (1 << 4) | (1 << 5), None),
        ("divu $zero, $a0, $a1", "divu", "muldiv", (1 << 4) | (1 << 5), None),
        ("mfhi $v0", "mfhi", "mfhi", 1 << 2, None),
        ("mtc0 $t0, $12", "mtc0", "mtc0", 1, None),
        ("mfc0 $k0, $14", "mfc0", "mfc0", 1, None),
        ("rfe", "rfe", "rfe", 1, None),
        ("mfc2 $t0, $5", "mfc2", "mfc2", 1, None),
        ("ctc2 $t1, $31", "ctc2", "ctc2", 1, None),
        ("c2 0x180001", "cop2", "gte", 1, None),
        ("lwc2 $9, 4($a0)", "lwc2", "lwc2", 1, None),
        ("swc2 $14, 8($a1)", "swc2", "swc2", 1, None),
        ("syscall 0", "syscall", "syscall", 1, None),
        ("break 7", "break", "break", 1, None),
    ]

    def test_assembled_words(self):
        with tempfile.TemporaryDirectory() as tmp:
            words = assemble("\n".join(c[0] for c in self.CASES), tmp)
        # The section is padded to 16 bytes with zero words.
        self.assertTrue(len(self.CASES) <= len(words) < len(self.CASES) + 4)
        self.assertFalse(any(words[len(self.CASES):]))
        for k, (asm, name, kind, mask, target) in enumerate(self.CASES):
            i = mips.decode(words[k], 0x80001000 + 4 * k)
            with self.subTest(asm=asm):
                self.assertEqual((i.name, i.kind), (name, kind))
                if target is not None:
                    self.assertEqual(i.target, target)
                self.assertEqual(i.regmask() & ~1, mask & ~1, asm)

    def test_branch_targets(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("beq $a0, $a1, 1f\nnop\nnop\n1: bltzal $a0, 2f\nnop\n2: bne $t0, $t1, 1b\nnop", tmp)
        beq, bal, bne = (mips.decode(w[k], 0x80001000 + 4 * k) for k in (0, 3, 5))
        self.assertEqual((beq.name, beq.target, beq.cond), ("beq", 0x8000100C, True))
        self.assertEqual((bal.name, bal.target, bal.link, bal.regmask()), ("bltzal", 0x80001014, 31, (1 << 4) | (1 << 31)))
        self.assertEqual((bne.target, bne.regmask()), (0x8000100C, (1 << 8) | (1 << 9)))

    def test_fields_and_link(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("jalr $s0, $t9\nbgezal $zero, 1f\n1: lh $a0, -2($gp)\nbreak 0x3ff", tmp)
        jalr = mips.decode(w[0], 0x80020000)
        self.assertEqual((jalr.rs, jalr.rd, jalr.link), (25, 16, 16))
        bal = mips.decode(w[1], 0x80020004)
        self.assertEqual((bal.link, bal.target), (31, 0x80020008))
        lh = mips.decode(w[2], 0)
        self.assertEqual((lh.rs, lh.rt, lh.simm), (28, 4, -2))
        self.assertEqual(mips.decode(w[3], 0).word >> 16 & 0x3FF, 0x3FF)

    def test_words_the_cpu_does_not_execute(self):
        for word, reason in ((0xFC000000, "primary opcode"), (0xC0000000, "primary opcode"),
                             (0x04020000, "REGIMM rt"), (0x0000003F, "SPECIAL funct"),
                             (0x42000001, "COP0 op"), (0x48200000, "COP2 op")):
            i = mips.decode(word, 0)
            self.assertEqual((i.kind, i.reason), ("invalid", reason), hex(word))

    def test_nop_masks_bit0(self):
        self.assertEqual(mips.decode(0, 0).regmask(), 1)


# ------------------------------------------------------------------ discovery

def elf_functions(elf):
    out = subprocess.run(["mipsel-linux-gnu-nm", "-S", "--defined-only", elf], capture_output=True, text=True).stdout
    funcs = {}
    for line in out.splitlines():
        p = line.split()
        if len(p) == 4 and p[2] in ("T", "t"):
            funcs[int(p[0], 16) & 0xFFFFFFFF] = (p[3], int(p[1], 16))
        elif len(p) == 3 and p[1] in ("T", "t"):
            funcs[int(p[0], 16) & 0xFFFFFFFF] = (p[2], 0)
    return funcs


def discover_exe(path, whole=True):
    exe = generate.Exe(open(path, "rb").read(), path)
    region = Region("game", exe.t_addr & 0x1FFFFFFF, (exe.t_addr & 0x1FFFFFFF) + exe.t_size, exe.text, 0, seg=KSEG0)
    return exe, region, discovery.discover_image([region], [exe.pc0], whole)


class DiscoveryTest(unittest.TestCase):
    def test_entries_are_function_symbols(self):
        for prog in PROGRAMS:
            with self.subTest(program=prog):
                funcs = elf_functions(os.path.join(GUEST, prog + ".elf"))
                _, _, found = discover_exe(os.path.join(GUEST, prog + ".exe"))
                names = {funcs[a][0] for a in found if a in funcs}
                self.assertEqual(set(found) - set(funcs), set(), "entries that start no function")
                self.assertIn("main", names)
                self.assertIn("_start", names)

    def test_switch_table_of_tty_vprintf(self):
        funcs = elf_functions(os.path.join(GUEST, "sum1to1000.elf"))
        start = next(a for a, (n, _) in funcs.items() if n == "tty_vprintf")
        size = funcs[start][1]
        _, _, found = discover_exe(os.path.join(GUEST, "sum1to1000.exe"))
        tables = found[start].jump_tables
        self.assertEqual(len(tables), 1)
        targets = list(tables.values())[0]
        # The format switch runs from 'X' (0x58) to 'x' (0x78): 33 cases.
        self.assertEqual(len(targets), 33)
        self.assertTrue(all(start <= t < start + size for t in targets))
        self.assertTrue(set(targets) <= found[start].leaders)

    def test_reachable_mode_finds_the_call_graph(self):
        # The independent reference: objdump's call graph from _start.
        for prog in ("hello", "tty_format"):
            elf = os.path.join(GUEST, prog + ".elf")
            dis = subprocess.run(["mipsel-linux-gnu-objdump", "-d", elf], capture_output=True, text=True).stdout
            calls, cur = {}, None
            for line in dis.splitlines():
                m = re.match(r"^[0-9a-f]+ <(\w+)>:", line)
                if m:
                    cur = m.group(1)
                    calls[cur] = set()
                m = re.search(r"\sjal\s+[0-9a-f]+ <(\w+)>", line)
                if m and cur:
                    calls[cur].add(m.group(1))
            want, todo = set(), ["_start"]
            while todo:
                n = todo.pop()
                if n not in want:
                    want.add(n)
                    todo.extend(calls.get(n, ()))
            funcs = elf_functions(elf)
            _, _, found = discover_exe(os.path.join(GUEST, prog + ".exe"), whole=False)
            self.assertEqual({funcs[a][0] for a in found if a in funcs}, want, prog)

    def test_invalid_word_ends_the_block_and_is_no_leader(self):
        words = [0x24020001, 0xFC000000, 0x03E00008, 0]   # addiu v0,1; invalid; jr ra; nop
        data = struct.pack("<4I", *words)
        r = Region("game", 0x10000, 0x10010, data, 0, seg=KSEG0)
        f = discovery.discover_function(r, [0x80010000], {0x80010000}, lambda a: True)
        b = f.blocks[0x80010000]
        self.assertEqual((b.end, b.next, len(b.insns)), ("exit", 0x80010004, 1))
        self.assertNotIn(0x80010004, f.leaders)


# ------------------------------------------------------------------ emitted units

class GeneratedProjects(unittest.TestCase):
    """One generate run per guest program, shared by the tests below."""

    tmp = None
    roots = {}

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="codegen-")
        for prog in PROGRAMS:
            d = os.path.join(cls.tmp, prog)
            os.makedirs(d)
            root = make_project(d, "%s.EXE" % prog.upper()[:8], prog)
            rc, out, err = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--json-progress"])
            if rc != 0:
                raise AssertionError("generate %s failed (%d): %s %s" % (prog, rc, out[-2000:], err[-2000:]))
            cls.roots[prog] = root

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def units(self, prog):
        g = os.path.join(self.roots[prog], "generated")
        return sorted(os.path.join(g, f) for f in os.listdir(g) if f.endswith(".c"))

    def test_units_compile_as_c11_with_warnings_as_errors(self):
        for prog in PROGRAMS:
            with self.subTest(program=prog), tempfile.TemporaryDirectory() as obj:
                compile_c(self.units(prog), obj, ["-Wextra", "-Wno-unused-parameter"])

    def test_checker_accepts_the_units(self):
        for prog in PROGRAMS:
            disp = [u for u in self.units(prog) if u.endswith("_dispatch.c")][0]
            self.assertEqual(check_tables.check_tree(None, None, game_dispatch=disp), [], prog)

    def test_checker_rejects_broken_units(self):
        disp = [u for u in self.units("sum1to1000") if u.endswith("_dispatch.c")][0]
        full = disp.replace("_dispatch.c", "_full.c")
        text, code = open(disp).read(), open(full).read()
        rows = re.findall(r"^    \{0x[0-9A-F]{8}u, 0x[0-9A-F]{8}u, \d+u, \d+u, \w+\},$", text, re.M)
        swapped = text.replace(rows[3], "@@").replace(rows[4], rows[3]).replace("@@", rows[4])
        dropped = text.replace(rows[5] + "\n", "").replace("k_psx_game_dispatch_count = %du" % len(rows),
                                                          "k_psx_game_dispatch_count = %du" % (len(rows) - 1))
        index_bad = re.sub(r"(k_psx_game_dispatch_index\[\d+\] = \{\n    )(\d+)", lambda m: m.group(1) + "7",
                           text, count=1)
        for what, t in (("unsorted rows", swapped), ("missing leader row", dropped), ("bad index", index_bad)):
            with self.subTest(what):
                self.assertNotEqual(check_tables.check_game(code, t), [])
        self.assertEqual(check_tables.check_game(code, text), [])

    def test_translated_programs_run_to_their_results(self):
        expect = {"hello": ("hello, world", [500500]),
                  "sum1to1000": ("500500", [500500, 1000]),
                  "tty_format": (None, [194])}
        for prog, (tty, results) in expect.items():
            with self.subTest(program=prog), tempfile.TemporaryDirectory() as obj:
                binary = os.path.join(obj, "harness")
                r = subprocess.run([CC, "-std=c11", "-O1", "-Wall", "-Werror", "-I", SRC, "-o", binary,
                                    os.path.join(os.path.dirname(__file__), "harness.c")] + self.units(prog),
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr[:2000])
                exe = os.path.join(self.roots[prog], "bin", "%s.EXE" % prog.upper()[:8])
                out = subprocess.run([binary, exe], capture_output=True, text=True, timeout=60).stdout
                self.assertIn("status=2 code=0", out, out)
                if tty:
                    self.assertIn("tty=" + tty, out)
                for k, v in enumerate(results):
                    self.assertIn("result%d=%d\n" % (k, v), out)

    def test_body_protocol_shape(self):
        code = open([u for u in self.units("sum1to1000") if u.endswith("_full.c")][0]).read()
        body = code[code.index("void func_80010000(CPUState *cpu) {"):]
        body = body[:body.index("\nvoid ", 10)]
        self.assertIn("++g_psx_cyc_bb_defer;", body)
        self.assertIn("g_psx_last_fn_entry = 0x80010000u;", body)
        self.assertIn("psx_cyc_bb_defer_end();", body)
        blocks = body.count("L_") and len(re.findall(r"^L_[0-9A-F]{8}: \{", body, re.M))
        self.assertEqual(len(re.findall(r"psx_slice_block_impl", body)), blocks)
        # Every block that ends with a transfer checks interrupts first.
        self.assertGreaterEqual(body.count("psx_block_end_l(cpu, &lc,"), blocks - 1)
        # Every block opens its local charges; the exit moves them onto the batch.
        self.assertEqual(len(re.findall(r"psx_slice_block_impl\(.*\) goto out;\n    psx_cyc_block_open_l\(&lc\);", body)),
                         blocks)
        self.assertIn("out:\n    psx_cyc_local_sync(&lc);\n    psx_cyc_bb_defer_end();", body)


# ------------------------------------------------------------------ emitter details

class EmitterTest(unittest.TestCase):
    def func(self, words, base=0x1FC00000, seg=0xA0000000, kind="rom"):
        data = struct.pack("<%dI" % len(words), *words)
        r = Region(kind, base, base + 4 * len(words), data, 0, seg=seg)
        e = seg | base
        f = discovery.discover_function(r, [e], {e}, lambda a: True)
        from tolvane import emitter
        return emitter.emit_function(f, "T_func_%08X" % base)

    def test_load_delay_in_rom_code(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("lw $t0, 0($a0)\naddiu $t0, $t0, 1\naddu $v0, $t0, $zero\njr $ra\nnop", tmp)
        c = self.func(w)
        load = c.index("psx_cyc_load_word_l(cpu, &lc,")
        addiu = c.index("cpu->gpr[8] = cpu->gpr[8] + 0x00000001u;")
        commit = c.index("cpu->gpr[8] = ld")
        self.assertLess(load, addiu)
        self.assertLess(addiu, commit)  # the delay-slot write is overwritten by the load
        # Uncached ROM: a fetch before every instruction.
        self.assertEqual(c.count("psx_icache_fetch_l(cpu, &lc,"), 5)

    def test_game_code_sees_loads_at_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("lw $t0, 0($a0)\naddiu $t0, $t0, 1\njr $ra\nnop", tmp)
        c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
        self.assertIn("cpu->gpr[8] = psx_cyc_load_word_l(cpu, &lc,", c)
        self.assertNotIn("ld", re.sub(r"load", "", c).replace("ld ", ""))
        # Cached code: a fetch at the block start and at each 16-byte line.
        self.assertEqual(c.count("psx_icache_fetch_l(cpu, &lc,"), 1)

    def test_traps_and_latencies(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("add $v0, $a0, $a1\nmult $a0, $a1\nmflo $v1\ndiv $zero, $a0, $a1\nsh $a0, 1($a1)\n"
                         "syscall 0\njr $ra\nnop", tmp)
        c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
        for needle in ("__builtin_add_overflow", "psx_arith_overflow(cpu);", "psx_mult_latency_s(cpu->gpr[4])",
                       "psx_muldiv_stall_l(cpu, &lc);", "psx_muldiv_set_l(cpu, &lc, 37u);", "psx_unaligned_access(cpu,",
                       "psx_store_half_l(cpu, &lc, ea", "0xFFFFu, 0x80010010u);", "cpu->pc = 0x80010014u;",
                       "psx_syscall(cpu)"):
            self.assertIn(needle, c)
        # No call runs with charges held in the local: each comes after a sync
        # with no charging helper between, and charging starts again after an
        # open, or the function leaves first (the misaligned trap: the code
        # that follows it in the text is the aligned road, which made no call).
        # (A store's helper moves them itself before it calls the record's
        # callback.)
        for call, leaves in (("psx_arith_overflow(cpu);", False), ("psx_unaligned_access(cpu,", True),
                             ("psx_syscall(cpu)", False)):
            with self.subTest(call=call):
                at = c.index(call)
                since = c[c.rindex("psx_cyc_local_sync(&lc);", 0, at):at]
                self.assertNotIn("&lc,", since)
                after = c[at:]
                charging = [m.start() for m in re.finditer(r"(\w+)\(cpu, &lc,", after)
                            if not m.group(1).startswith("psx_store_")]
                resumes = after.index("goto ") if leaves else after.index("psx_cyc_local_open(&lc);")
                self.assertLess(resumes, charging[0])
        # The multiply unit's helpers flush the record themselves: from the
        # MULT to the DIV nothing syncs or opens it.
        mult = c.index("psx_muldiv_set_l(cpu, &lc, psx_mult_latency_s(cpu->gpr[4]));")
        div = c.index("psx_muldiv_set_l(cpu, &lc, 37u);")
        self.assertLess(mult, c.index("psx_muldiv_stall_l(cpu, &lc);"))
        for needle in ("psx_cyc_local_sync(&lc);", "psx_cyc_local_open(&lc);"):
            self.assertNotIn(needle, c[c.rindex("\n", 0, mult):div])
        # The aligned road of the store opens no record: it made no call.
        store = c.index("psx_store_half_l(cpu, &lc, ea")
        trap = c.rindex("psx_unaligned_access(cpu,", 0, store)
        self.assertNotIn("psx_cyc_local_open(&lc);", c[trap:store])

    # Every class of spill point: loads (LW, LBU, LWL), stores (SW, SB, SWL:
    # the bus's read and write), MULT and MFHI, an RFE (a call), a
    # SYSCALL, a BREAK, a misaligned trap, a neighbour's block end and a jump
    # through a register.
    SPILL_POINTS = ("lw $t0, 0($a0)\nlbu $t1, 1($a0)\nlwl $t2, 5($a0)\nsw $t0, 0($a1)\nsb $t1, 4($a1)\n"
                    "swl $t2, 9($a1)\nmult $t0, $t1\nmfhi $v0\nrfe\naddu $v0, $v0, $v1\n"
                    "beq $v0, $zero, 1f\naddiu $t3, $t3, 1\nsyscall 0\n1: addu $t4, $t3, $t2\n"
                    "bne $t4, $zero, 2f\nnop\nbreak 7\n2: jr $ra\naddiu $v0, $t4, 3")

    def local_func(self, words, **kw):
        """self.func with all of the function's registers in locals."""
        saved = emitter.LOCAL_REGS
        emitter.LOCAL_REGS = 32
        try:
            return self.func(words, **kw)
        finally:
            emitter.LOCAL_REGS = saved

    def walk(self, c):
        """Follows the registers' home through a function's text: at each
        token, whether the locals or CPUState.gpr hold them (spilled). Answers
        the problems found."""
        body = c[c.index("{", c.index("void ")):]
        reload = re.search(r"#define PSX_GPR_RELOAD do \{ (.*) \} while \(0\)", c)
        local = set(int(n) for n in re.findall(r"R(\d+) =", reload.group(1) if reload else ""))
        problems = []
        state, stack = "live", []
        for line in body.split("\n"):
            if line.startswith("#") or re.match(r"\s*uint32_t R\d+ = cpu->gpr", line):
                continue
            if re.match(r"^L_[0-9A-F]{8}: \{", line) and state != "live":
                problems.append("block entered with the registers spilled: " + line)
            for tok in re.findall(r"PSX_GPR_SPILL;|PSX_GPR_RELOAD;|[{}]|goto \w+|cpu->gpr\[\d+\]|\bR\d+ =(?!=)|"
                                  r"\b\w+(?=\s*\()", line.split("/*")[0]):
                if tok == "{":
                    stack.append(state)
                elif tok == "}":
                    state = stack.pop() if stack else state
                elif tok == "PSX_GPR_SPILL;":
                    if state != "live":
                        problems.append("spilled twice: " + line)
                    state = "spilled"
                elif tok == "PSX_GPR_RELOAD;":
                    if state != "spilled":
                        problems.append("reload without a spill: " + line)
                    state = "live"
                elif tok.startswith("goto "):
                    want = "spilled" if tok == "goto out_spilled" else "live"
                    if state != want:
                        problems.append("%s with the registers %s: %s" % (tok, state, line))
                elif tok.startswith("cpu->gpr"):
                    if state != "spilled" and int(tok[9:-1]) in local:
                        problems.append("CPUState.gpr used while the locals hold the registers: " + line)
                elif tok.endswith("="):
                    if state != "live":
                        problems.append("a local written while spilled: " + line)
                elif emitter.helper_class(tok) == "call" and state != "spilled" and tok not in ("psx_cyc_local_sync",):
                    problems.append("%s called with the registers in locals: %s" % (tok, line))
        return problems

    def test_every_spill_point_spills_before_and_reloads_after(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(self.SPILL_POINTS, tmp)
        for base, seg, kind in ((0x10000, 0x80000000, "game"), (0x1FC00000, 0xA0000000, "rom")):
            with self.subTest(kind=kind):
                c = self.local_func(w, base=base, seg=seg, kind=kind)
                self.assertEqual(self.walk(c), [])
                # The helpers of the try class are tried on their inline road first.
                for helper, form in emitter.TRY_FORM.items():
                    if helper + "(cpu, &lc" in c:
                        self.assertIn("if (__builtin_expect(!%s(" % form, c, helper)
                for needle in ("psx_store_try_l(cpu, &lc, 4u,", "psx_store_try_l(cpu, &lc, 1u,",
                               "psx_cyc_load_try_l(cpu, &lc, ea", "psx_muldiv_set_try_l(cpu, &lc,",
                               "psx_muldiv_stall_try_l(cpu, &lc)", "psx_block_end_try_l(&lc)",
                               "cpu->write_word(", "psx_rfe_mark_escape()", "psx_syscall(cpu)", "psx_break(cpu,",
                               "goto out_spilled;", "out:\n    PSX_GPR_SPILL;\nout_spilled:"):
                    self.assertIn(needle, c)
                # The spill writes back the locals the function writes, the
                # reload reads every local (the registers it names at least
                # twice: not v1 and ra).
                spill = re.search(r"#define PSX_GPR_SPILL do \{ (.*) \} while \(0\)", c).group(1)
                reload = re.search(r"#define PSX_GPR_RELOAD do \{ (.*) \} while \(0\)", c).group(1)
                self.assertEqual(sorted(map(int, re.findall(r"R(\d+);", spill))), [2, 8, 9, 10, 11, 12])
                self.assertEqual(sorted(map(int, re.findall(r"R(\d+) =", reload))), [2, 4, 5, 8, 9, 10, 11, 12])

    def test_the_walk_finds_a_missing_spill(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(self.SPILL_POINTS, tmp)
        c = self.local_func(w, base=0x10000, seg=0x80000000, kind="game")
        self.assertNotEqual(self.walk(c.replace("PSX_GPR_SPILL;\n    cpu->pc = 0x80010030u;", "")), [])
        self.assertNotEqual(self.walk(c.replace("goto out_spilled;", "goto out;", 1)), [])

    def test_helper_classes(self):
        with open(os.path.join(SRC, "core", "psx_runtime.h")) as fh:
            runtime = fh.read()
        # Helpers other than calls are inline in the header (their roads are
        # visible to the compiler), and each of the try class has its road.
        for name, cls in emitter.HELPER_CLASS.items():
            with self.subTest(helper=name):
                self.assertIn(cls, ("pure", "guarded", "try"))
                self.assertRegex(runtime, r"(PSX_HOT|static inline) \w+ \*?%s\(|#define %s\(" % (name, name))
                if cls == "try":
                    self.assertRegex(runtime, r"PSX_HOT int %s\(" % emitter.TRY_FORM[name])
        for name in ("psx_syscall", "psx_break", "psx_slice_block_impl", "gte_execute", "psx_check_interrupts_at",
                     "psx_game_text_native_ok", "psx_restore_state_escape", "read_word", "psx_unknown_dispatch"):
            self.assertEqual(emitter.helper_class(name), "call", name)
        for name in emitter.TRY_FORM.values():
            self.assertEqual(emitter.helper_class(name), "pure", name)

    def test_gte_code_keeps_registers_in_cpustate(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("mtc2 $a0, $0\ncop2 0x0180001\nmfc2 $v0, $14\njr $ra\naddiu $v0, $v0, 1", tmp)
        c = self.local_func(w, base=0x10000, seg=0x80000000, kind="game")
        self.assertNotIn("PSX_GPR_", c)
        self.assertIn("cpu->gpr[2] = cpu->gpr[2] + 0x00000001u;", c)

    def test_registers_stay_in_cpustate_by_default(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(self.SPILL_POINTS, tmp)
        c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
        self.assertEqual(emitter.LOCAL_REGS, 0)
        self.assertNotIn("PSX_GPR_", c)
        self.assertNotIn("_try_l(", c)
        self.assertIn("cpu->gpr[8] = psx_cyc_load_word_l(cpu, &lc,", c)

    def test_the_busiest_registers_are_the_locals(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(self.SPILL_POINTS, tmp)
        saved = emitter.LOCAL_REGS
        emitter.LOCAL_REGS = 2
        try:
            c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
        finally:
            emitter.LOCAL_REGS = saved
        self.assertEqual(self.walk(c), [])
        reload = re.search(r"#define PSX_GPR_RELOAD do \{ (.*) \} while \(0\)", c).group(1)
        self.assertEqual(sorted(map(int, re.findall(r"R(\d+) =", reload))), [2, 4])  # v0 and a0: named most
        self.assertIn("cpu->gpr[8]", c)  # t0 stays in CPUState.gpr

    def test_shard_functions_keep_registers_in_cpustate(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(self.SPILL_POINTS, tmp)
        data = struct.pack("<%dI" % len(w), *w)
        r = Region("game", 0x100000, 0x100000 + 4 * len(w), data, 0, seg=0x80000000)
        f = discovery.discover_function(r, [0x80100000], {0x80100000}, lambda a: True)
        c = emitter.emit_function(f, "func_80100000", shard=True)
        self.assertNotIn("PSX_GPR_", c)
        self.assertIn("cpu->gpr[8] = psx_cyc_load_word_l(cpu, &lc,", c)

    def test_quiet_copy_writes_the_steps_outcome_where_it_hands_over(self):
        # A RAM load, a store (the bus may have to see it), then a multiply,
        # which the quiet copy leaves to the steps.
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("lw $t0, 0($a0)\nsw $t0, 4($a0)\nmult $a0, $a1\naddu $v0, $t0, $a1\njr $ra\n"
                         "lw $v1, 8($a0)", tmp)
        c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
        quiet = c.index("if (__builtin_expect(psx_cyc_quiet_l(cpu, &lc), 1)) {")
        steps = c.index("L_80010000_l0:;")
        # The load hands over before itself, with nothing charged yet.
        self.assertRegex(c, r"if \(\((ea\d+) & 3u\) \|\| !psx_cyc_load_in_ram\(\1\)\) \{\n"
                            r"            lc.quiet = 0;\n            goto L_80010000_l0;")
        # The store hands over after its step: the load's 1 + 7 cycles and
        # the store's own cycle; the store names t0 before the commit that
        # leaves t0's entry at 5 as the absorbing one.
        self.assertIn("            cpu->load_countdown[8] = (uint8_t)5u;\n"
                      "            cpu->load_countdown[32] = (uint8_t)cpu->pending_load_latency;\n"
                      "            cpu->absorb_reg = 8u;\n            cpu->prev_load_reg = 8u;\n"
                      "            cpu->pending_load_latency = 5u;\n            lc.cyc += 9u;\n"
                      "            lc.quiet = 0;\n            goto L_80010000_s1;", c)
        # The multiply's fetch starts the steps with the same outcome.
        self.assertIn("        lc.cyc += 9u;\n        lc.quiet = 0;\n        goto L_80010000_f2;", c)
        # The labels sit in the steps' copy where each hand-over leaves it.
        self.assertLess(quiet, steps)
        self.assertLess(steps, c.index("psx_cyc_load_word_l(cpu, &lc,", steps))
        store_step = c.index("psx_cyc_step_l(cpu, &lc, 0x00000110u);", steps)
        self.assertLess(store_step, c.index("L_80010000_s1:;"))
        self.assertLess(c.index("L_80010000_s1:;"), c.index("psx_store_word_l(cpu, &lc,"))
        self.assertLess(c.index("L_80010000_f2:;"), c.index("(int64_t)(int32_t)cpu->gpr[4]"))

    def test_quiet_copy_only_where_its_conditions_can_hold(self):
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble("lw $t0, 0($a0)\naddiu $t0, $t0, 1\naddu $v0, $t0, $zero\njr $ra\nnop", tmp)
        # Uncached ROM code and shards: the steps alone.
        self.assertNotIn("psx_cyc_quiet_l", self.func(w))
        data = struct.pack("<%dI" % len(w), *w)
        r = Region("game", 0x100000, 0x100000 + 4 * len(w), data, 0, seg=0x80000000)
        f = discovery.discover_function(r, [0x80100000], {0x80100000}, lambda a: True)
        self.assertNotIn("psx_cyc_quiet_l", emitter.emit_function(f, "func_80100000", shard=True))
        # Kernel code in the low 64 KiB of RAM sees the load after the next
        # instruction: both copies set the block's one variable for it, and
        # commit it after the ADDIU (whose write the load overwrites).
        c = self.func(w, base=0x8000, seg=0x80000000, kind="game")
        self.assertIn("psx_cyc_quiet_l", c)
        var = re.search(r"uint32_t (ld\d+) = 0u;", c).group(1)
        self.assertEqual(c.count("%s = psx_cyc_ram_value(" % var), 1)
        self.assertEqual(c.count("%s = psx_cyc_load_word_l(cpu, &lc," % var), 1)
        self.assertEqual(c.count("cpu->gpr[8] = %s;" % var), 2)
        self.assertLess(c.index("cpu->gpr[8] = cpu->gpr[8] + 0x00000001u;"), c.index("cpu->gpr[8] = %s;" % var))

    def test_spin_loops_get_the_latch_look_and_nothing_else_does(self):
        # (loop, the look's arguments or None): loops that poll RAM with
        # registers set from it alone, and loops whose passes differ or
        # that the quiet copy cannot run whole.
        cases = [
            ("1: lw $v0, 0($a0)\nnop\nbeq $v0, $a1, 1b\nnop", "1u, 2u, 0u, 0u, 0u"),
            ("b 2f\nnop\n1: andi $t1, $v0, 0xFF\nbne $v0, $a1, 3f\naddiu $t2, $t1, 1\n"
             "2: lw $v0, 0($a0)\nnop\nbeq $v0, $a1, 1b\nnop\n3:", "2u, 2u, 9u, 10u, 0u"),
            ("1: b 1b\nnop", "1u, 0u, 0u, 0u, 0u"),
            ("1: addiu $a0, $a0, -1\nbne $a0, $zero, 1b\nnop", None),          # a count
            ("1: lw $v0, 0($a0)\naddiu $a0, $a0, 4\nbeq $v0, $zero, 1b\nnop", None),  # a pointer
            ("1: addu $t0, $t1, $zero\naddu $t1, $t0, $a0\nbne $t1, $a1, 1b\nnop", None),  # through another
            ("1: lw $v0, 0($a0)\nsw $v0, 4($a0)\nbeq $v0, $a1, 1b\nnop", None),  # a store
            ("1: lw $v0, 0($a0)\nmult $v0, $a1\nbeq $v0, $a1, 1b\nnop", None),  # not taken quietly
        ]
        for loop, look in cases:
            with self.subTest(loop=loop):
                with tempfile.TemporaryDirectory() as tmp:
                    w = assemble(loop + "\njr $ra\nnop", tmp)
                c = self.func(w, base=0x10000, seg=0x80000000, kind="game")
                if look is None:
                    self.assertNotIn("psx_spin_latch_l", c)
                    self.assertNotIn("PsxSpin", c)
                    continue
                self.assertIn("PsxSpin spin0 = PSX_SPIN_INIT;", c)
                m = re.search(r"psx_spin_latch_l\(cpu, &lc, &spin0, (.*)\);\n\s*goto (L_\w+);", c)
                self.assertIsNotNone(m, c)
                self.assertEqual(m.group(1), look)
                self.assertEqual(c.count("psx_spin_latch_l("), 1)
                # the look follows the latch's block end, on the way to the head
                between = c[c.rindex("psx_block_end_l(", 0, m.start()):m.start()]
                self.assertRegex(between, r"^psx_block_end_l\([^;]*\);\n\s*(if \(t\d+\) \{\n\s*)?$")
                self.assertIn(m.group(2) + ": {", c)
                # each loop block counts its quiet copy's end and ends the run
                # wherever it hands over, leaves the loop or finds the copy
                # closed to it
                blocks = int(look.split("u")[0])
                self.assertEqual(c.count("++spin0.run;"), blocks)
                self.assertGreater(c.count("spin0.run = PSX_SPIN_OFF;"), blocks)
        # uncached ROM code has no quiet copy, so no spin loop either
        with tempfile.TemporaryDirectory() as tmp:
            w = assemble(cases[0][0] + "\njr $ra\nnop", tmp)
        self.assertNotIn("psx_spin_latch_l", self.func(w))

    def test_spin_regs_follow_the_load_delay(self):
        # In kernel RAM code the loaded value lands after the next
        # instruction: a pass that reads the register in the load's slot
        # reads the last pass's value, which is still its own load of the
        # same word, so the loop repeats; a copy of the loaded register into
        # the one the load's base comes from does not.
        with tempfile.TemporaryDirectory() as tmp:
            ok = assemble("1: lw $v0, 0($a0)\naddu $t0, $v0, $zero\nbeq $t0, $a1, 1b\nnop\njr $ra\nnop", tmp)
            walk = assemble("1: lw $v0, 0($a0)\nnop\naddu $a0, $v0, $zero\nbne $a0, $a1, 1b\nnop\n"
                            "jr $ra\nnop", tmp)
        self.assertIn("psx_spin_latch_l(cpu, &lc, &spin0, 1u, 2u, 8u, 0u, 0u);",
                      self.func(ok, base=0x8000, seg=0x80000000, kind="game"))
        self.assertNotIn("psx_spin_latch_l", self.func(walk, base=0x8000, seg=0x80000000, kind="game"))


# ------------------------------------------------------------------ widescreen cull sites

class WidescreenSitesTest(unittest.TestCase):
    """Sites named in game.toml get the runtime's widened values in the
    interpreter's order; everything else stays as it was."""

    SITES = """
    slti $v0, $a0, 320
    slti $v0, $a0, 0
    sltiu $v0, $a0, 320
    sltiu $v0, $a0, 300
    addiu $v0, $a0, 10
    addi $v1, $a0, -10
    addiu $v0, $zero, -160
    ori $v0, $zero, 160
    lui $v0, 320
    slt $v0, $a0, $a1
    subu $v0, $zero, $a0
    sub $v1, $zero, $a0
    lw $t0, 0($a1)
    lh $t1, 2($a1)
    lw $t2, 4($a1)
    lw $t3, 8($a1)
    bltz $a0, 1f
    nop
    bgez $a1, 1f
    nop
    bne $a0, $a1, 1f
    nop
    beq $zero, $zero, 1f
    nop
1:  jr $ra
    nop
"""

    def emit(self, sites_by_index, keep=None, bounds=None, words=None, backdrop=(), angle=None, cone=None):
        from tolvane import config, emitter
        if words is None:
            with tempfile.TemporaryDirectory() as tmp:
                words = assemble(self.SITES, tmp)
        base = 0x10000
        data = struct.pack("<%dI" % len(words), *words)
        r = Region("game", base, base + 4 * len(words), data, 0, seg=KSEG0)
        ws = config.WidescreenSites()
        addr = lambda k: 0x80000000 | (base + 4 * k)
        for kind, idx in sites_by_index.items():
            ws.lists[kind] = frozenset(addr(k) & 0x1FFFFFFF for k in idx)
        for k, (word, result) in (keep or {}).items():
            ws.keep[addr(k) & 0x1FFFFFFF] = (word if word is not None else words[k], result)
        for k, word in (bounds or {}).items():
            ws.signed_x_bound[addr(k) & 0x1FFFFFFF] = word if word is not None else words[k]
        for k, word in (angle or {}).items():
            ws.angle[addr(k) & 0x1FFFFFFF] = word if word is not None else words[k]
        for k, word in (cone or {}).items():
            ws.aspect_cone[addr(k) & 0x1FFFFFFF] = word if word is not None else words[k]
        ws.backdrop_x = frozenset(addr(k) & 0x1FFFFFFF for k in backdrop)
        r.ws_sites = ws
        e = KSEG0 | base
        f = discovery.discover_function(r, [e], {e}, lambda a: True)
        return emitter.emit_function(f, "func_%08X" % e), words

    def compiles(self, c):
        # The unit compiles as C11 with every warning an error.
        with tempfile.TemporaryDirectory() as tmp:
            unit = os.path.join(tmp, "sites.c")
            with open(unit, "w") as fh:
                fh.write('#include "core/psx_runtime.h"\n' + c)
            compile_c([unit], tmp, ["-Wextra", "-Wno-unused-parameter"])

    def test_every_kind_emits_the_interpreters_call(self):
        c, words = self.emit({"slti_sites": [0], "slti_lower_sites": [1], "range_sites": [2],
                              "depth_sites": [3], "bias_sites": [4], "bias_lower_sites": [5],
                              "negsub_sites": [10, 11], "clip_edge_x_load_sites": [12, 13],
                              "plane_nx_sites": [14], "xclip_load_sites": [15], "bltz_sites": [16],
                              "bgez_sites": [18], "branch_keep_sites": [20, 22]},
                             keep={9: (None, 1)}, bounds={6: None, 7: None, 8: None})
        for needle in ("psx_ws_cull_slti((int32_t)a", "psx_ws_cull_slti_lower((int32_t)a",
                       "< (uint32_t)(320 + 2 * psx_ws_activation_margin())",
                       "< (uint32_t)psx_ws_depth_bound(300)",
                       "+= (uint32_t)psx_ws_activation_margin();", "-= (uint32_t)psx_ws_activation_margin();",
                       "__builtin_add_overflow",
                       "psx_ws_is_signed_x_bound_site(0x80010018u, 0x%08Xu)" % words[6],
                       "psx_ws_screen_x_bound(-160)", "psx_ws_screen_x_bound(160)",
                       "psx_ws_player_x_bound((int32_t)0x01400000u)",
                       "psx_ws_cull_keep_site(0x80010024u, 0x%08Xu" % words[9],
                       "0u - ((uint32_t)psx_ws_x_margin() + cpu->gpr[4])", "__builtin_sub_overflow",
                       "psx_ws_clip_edge_width()", "psx_ws_plane_nx((int32_t)(", "psx_ws_xclip_bound((int32_t)(",
                       "psx_ws_cull_bltz((int32_t)cpu->gpr[4])", "psx_ws_cull_bgez((int32_t)cpu->gpr[5])",
                       "(cpu->gpr[4] != cpu->gpr[5]) && psx_ws_x_margin() < 1",
                       "= psx_ws_x_margin() < 1;"):
            self.assertIn(needle, c)
        self.assertEqual(c.count("psx_ws_clip_edge_x("), 2)  # the LW and the LH
        self.compiles(c)

    def test_sites_of_other_instructions_or_code_change_nothing(self):
        plain, words = self.emit({})
        self.assertNotIn("psx_ws_", plain)
        # A list naming an instruction of another kind, a keep or bound
        # record expecting another word: the plain form.
        c, _ = self.emit({"slti_sites": [4], "bltz_sites": [18], "clip_edge_x_load_sites": [0],
                          "plane_nx_sites": [13], "negsub_sites": [9]},
                         keep={0: (words[1], 1)}, bounds={8: words[8] + 1, 9: None})
        self.assertNotIn("psx_ws_", c)
        self.assertEqual(c, plain)

    def test_the_first_applicable_hook_decides(self):
        # SLTI at a keep, depth and slti site: the keep call, then the depth
        # bound; the slti widening is never asked.
        c, words = self.emit({"depth_sites": [0], "slti_sites": [0]}, keep={0: (None, 0)})
        self.assertIn("if (!psx_ws_cull_keep_site(0x80010000u, 0x%08Xu, c" % words[0], c)
        self.assertIn("psx_ws_depth_bound(320)", c)
        self.assertNotIn("psx_ws_cull_slti(", c)
        # LW at a plane and a clip-edge site: the plane normal only.
        c, _ = self.emit({"plane_nx_sites": [12], "clip_edge_x_load_sites": [12]})
        self.assertIn("psx_ws_plane_nx(", c)
        self.assertNotIn("psx_ws_clip_edge_x(", c)
        # An ADDIU at a signed bound and a bias site: the bias in the else.
        c, _ = self.emit({"bias_sites": [6]}, bounds={6: None})
        self.assertLess(c.index("psx_ws_screen_x_bound(-160)"), c.index("psx_ws_activation_margin()"))

    def test_angle_and_aspect_cone_sites_are_asked_first(self):
        with tempfile.TemporaryDirectory() as tmp:
            words = assemble("addiu $v0, $zero, 512\naddiu $v1, $zero, 100\nslt $v0, $t0, $t1\n"
                             "slti $v1, $t0, 724\nslt $a0, $t0, $t1\nsltu $a1, $t0, $t1\njr $ra\nnop", tmp)
        # The angle before the bias of the same ADDIU; the cone before the
        # keep and the SLTI widening, with the CPU's registers and the
        # plain compare.
        c, _ = self.emit({"bias_sites": [1], "slti_sites": [3]}, words=words, keep={4: (None, 1)},
                         angle={0: None, 1: None}, cone={2: None, 3: None, 4: None, 5: None})
        self.assertIn("if (psx_ws_angle_site(0x80010000u, 0x%08Xu, &" % words[0], c)
        self.assertLess(c.index("psx_ws_angle_site(0x80010004u, 0x%08Xu, &" % words[1]),
                        c.index("psx_ws_activation_margin()"))
        self.assertRegex(c, r"\(void\)\(psx_ws_aspect_cone_site\(cpu->gpr, 0x80010008u, 0x%08Xu, c\d+, &v\d+\)\);"
                         % words[2])
        self.assertRegex(c, r"if \(!psx_ws_aspect_cone_site\(cpu->gpr, 0x8001000Cu, 0x%08Xu, c\d+, &v\d+\)\) "
                         r"v\d+ = psx_ws_cull_slti\(" % words[3])
        self.assertRegex(c, r"\(void\)\(psx_ws_aspect_cone_site\(cpu->gpr, 0x80010010u, 0x%08Xu, c\d+, &v\d+\) "
                         r"\|\| psx_ws_cull_keep_site\(0x80010010u" % words[4])
        self.assertNotIn("0x80010014u", c.replace("cpu->pc = 0x80010014u", ""), "an SLTU is no cone site")
        self.assertEqual(c.count("psx_ws_aspect_cone_site("), 3)
        self.compiles(c)
        # Records expecting another word: the plain form.
        plain, _ = self.emit({}, words=words)
        c, _ = self.emit({}, words=words, angle={0: words[0] + 1}, cone={2: words[2] + 1})
        self.assertNotIn("psx_ws_", plain)
        self.assertEqual(c, plain)

    def test_game_toml_angle_and_aspect_cone_sites_are_read_and_checked(self):
        from tolvane import config
        with tempfile.TemporaryDirectory() as tmp:
            def load(text):
                root = make_project(tmp, extra_toml=text)
                return config.load_game_config(os.path.join(root, "game.toml"))
            table = '[widescreen.cull.aspect_cone]\nforward_addr = "80020000"\n'
            cone = '[[widescreen.cull.aspect_cone.sites]]\naddress = "%s"\nexpected = "%s"\ncosine_threshold = 724\n'
            angle = '[[widescreen.cull.angle]]\naddress = "%s"\nexpected = "%s"\n'
            ws = load(angle % ("80010000", "24020200") + angle % ("A0010008", "200303FF") +
                      table + cone % ("80010010", "010A102A") + cone % ("80010014", "2902002A")).ws_sites
            self.assertEqual(ws.angle, {0x10000: 0x24020200, 0x10008: 0x200303FF})
            self.assertEqual(ws.aspect_cone, {0x10010: 0x010A102A, 0x10014: 0x2902002A})
            self.assertTrue(ws.any())
            bad = {
                "angle from a register": (angle % ("80010000", "24820200"), "ADDI/ADDIU rt,zero,imm"),
                "angle 0": (angle % ("80010000", "24020000"), "imm in [1, 1023]"),
                "angle 1024": (angle % ("80010000", "24020400"), "imm in [1, 1023]"),
                "angle twice": (angle % ("80010000", "24020200") + angle % ("A0010000", "24020200"), "duplicate"),
                "angle unaligned": (angle % ("80010002", "24020200"), "not instruction-aligned"),
                "angle without word": ('[[widescreen.cull.angle]]\naddress = "80010000"\n', "missing 'expected'"),
                "cone unsigned": (table + cone % ("80010010", "010A102B"), "signed SLTI or SLT"),
                "cone sltiu": (table + cone % ("80010010", "2D02002A"), "signed SLTI or SLT"),
            }
            for what, (text, message) in bad.items():
                with self.subTest(what):
                    with self.assertRaises(config.ConfigError) as e:
                        load(text)
                    self.assertIn(message, str(e.exception))

    def test_backdrop_x_sites_store_the_runtimes_backdrop_x(self):
        with tempfile.TemporaryDirectory() as tmp:
            words = assemble("sh $a0, 2($a1)\nsh $a2, 4($a1)\nsb $a0, 6($a1)\nsh $zero, 8($a1)\njr $ra\nnop", tmp)
        # The listed SH stores the runtime's x; the other SH, a listed SB
        # and the stores elsewhere stay plain.
        c, _ = self.emit({}, words=words, backdrop=[0, 2, 3])
        self.assertIn("psx_store_half_l(cpu, &lc, ea1, (uint32_t)psx_ws_backdrop_x((int16_t)(cpu->gpr[4] & 0xFFFFu))"
                      " & 0xFFFFu, 0x80010000u);", c)
        self.assertIn("(uint32_t)psx_ws_backdrop_x((int16_t)(0u & 0xFFFFu))", c)
        self.assertIn("psx_store_half_l(cpu, &lc, ea2, cpu->gpr[6] & 0xFFFFu, 0x80010004u);", c)
        self.assertEqual(c.count("psx_ws_backdrop_x("), 2)
        plain, _ = self.emit({}, words=words)
        self.assertNotIn("psx_ws_", plain)
        self.compiles(c)

    def test_game_toml_backdrop_sites_keep_the_runtimes_first_16(self):
        from tolvane import config
        with tempfile.TemporaryDirectory() as tmp:
            def load(text):
                root = make_project(tmp, extra_toml=text)
                return config.load_game_config(os.path.join(root, "game.toml"))
            sites = ['"%08X"' % (0x80020000 + 4 * k) for k in range(20)]
            ws = load('[widescreen.backdrop]\nx_sites = [%s]\n' % ", ".join(sites)).ws_sites
            self.assertEqual(ws.backdrop_x, frozenset(0x20000 + 4 * k for k in range(16)))
            self.assertTrue(ws.any())
            for text, message in (('[widescreen.backdrop]\nx_sites = "80020000"\n', "array"),
                                  ('[widescreen.backdrop]\nx_sites = [7]\n', "expected a hex string"),
                                  ('[widescreen]\nbackdrop = 1\n', "must be a table")):
                with self.subTest(text):
                    with self.assertRaises(config.ConfigError) as e:
                        load(text)
                    self.assertIn(message, str(e.exception))

    def test_game_toml_sites_are_read_and_checked(self):
        from tolvane import config
        with tempfile.TemporaryDirectory() as tmp:
            def load(text):
                root = make_project(tmp, extra_toml=text)
                return config.load_game_config(os.path.join(root, "game.toml"))
            cfg = load('[widescreen.cull]\nbias_sites = ["80010000", "A0010000", "8001000C"]\n'
                       '[[widescreen.cull.keep]]\naddress = "80010010"\nexpected = "0085102A"\nresult = 1\n'
                       '[[widescreen.signed_x_bound]]\naddress = "A0010020"\nexpected = "3C020140"\n')
            ws = cfg.ws_sites
            self.assertEqual(ws.lists["bias_sites"], frozenset({0x10000, 0x1000C}))
            self.assertEqual(ws.keep, {0x10010: (0x0085102A, 1)})
            self.assertEqual(ws.signed_x_bound, {0x10020: 0x3C020140})
            self.assertTrue(ws.any())
            self.assertFalse(load("").ws_sites.any())
            bad = {
                "keep no compare": ('[[widescreen.cull.keep]]\naddress = "80010010"\nexpected = "24020001"\n'
                                    'result = 1\n', "SLT/SLTU/SLTI/SLTIU"),
                "keep result": ('[[widescreen.cull.keep]]\naddress = "80010010"\nexpected = "0085102A"\n'
                                'result = 2\n', "result must be 0 or 1"),
                "keep twice": ('[[widescreen.cull.keep]]\naddress = "80010010"\nexpected = "0085102A"\nresult = 1\n'
                               '[[widescreen.cull.keep]]\naddress = "A0010010"\nexpected = "0085102A"\nresult = 0\n',
                               "duplicate"),
                "bound from a register": ('[[widescreen.signed_x_bound]]\naddress = "80010020"\n'
                                          'expected = "2482FF60"\n', "from $zero"),
                "bound of another kind": ('[[widescreen.signed_x_bound]]\naddress = "80010020"\n'
                                          'expected = "0085102A"\n', "LUI or ADDIU/ORI"),
                "list of numbers": ('[widescreen.cull]\nslti_sites = [1]\n', "expected a hex string"),
                "list not a list": ('[widescreen.cull]\nslti_sites = "80010000"\n', "array"),
            }
            for what, (text, message) in bad.items():
                with self.subTest(what):
                    with self.assertRaises(config.ConfigError) as e:
                        load(text)
                    self.assertIn(message, str(e.exception))


# ------------------------------------------------------------------ BIOS

TEST_ROM = """
    .org 0x0
reset:
    lui $sp, 0x801f
    jal 0xbfc00040
    nop
1:  b 1b
    nop
    .org 0x40
rom_func:
    lw $v0, 0($a0)
    jr $ra
    addiu $v0, $v0, 1
    .org 0x100
    /* the call trampoline's source: LUI/ADDIU/JR form */
    lui $t0, 0x8000
    addiu $t0, $t0, 0x0500
    jr $t0
    nop
    .org 0x180
bev_vector:
    mfc0 $k0, $14
    jr $k0
    rfe
    .org 0x10000
kernel:
    sltiu $at, $t1, 2
    beq $at, $zero, 2f
    sll $t1, $t1, 2
    lui $t2, 0x8000
    addu $t2, $t2, $t1
    lw $t2, 0x540($t2)
    nop
    jr $t2
    nop
2:  jr $ra
    nop
    .org 0x10030
kfunc_a:
    jr $ra
    addiu $v0, $zero, 7
    .org 0x10038
kfunc_b:
    jr $ra
    addiu $v0, $zero, 9
    .org 0x10040
    .word 0x80000530, 0x80000538
    .org 0x10100
    .org 0x7fffc
    .word 0
"""


class BiosTest(unittest.TestCase):
    def test_bios_units(self):
        with tempfile.TemporaryDirectory() as tmp:
            words = assemble(TEST_ROM, tmp)
            rom = struct.pack("<%dI" % len(words), *words)
            self.assertEqual(len(rom), 0x80000)
            root = make_project(tmp)
            bios = os.path.join(tmp, "testbios.bin")
            open(bios, "wb").write(rom)
            with open(os.path.join(tmp, "testbios.toml"), "w") as fh:
                fh.write('[program]\nname = "TestBIOS"\nid = "TEST-BIOS"\nrom = "testbios.bin"\n'
                         'load_address = "0xBFC00000"\ntext_size = "0x80000"\n'
                         '[recompiler]\nseeds = "none"\n'
                         '[[recompiler.address_model.copy]]\nname = "kernel"\nrom_lo = "0x1FC10000"\n'
                         'rom_hi = "0x1FC10100"\nram_lo = "0x500"\nruntime_base = "0x80000000"\n'
                         'dispatch_key = "ram"\nkernel_bless = true\n'
                         '[recompiler.runtime_exports]\nshell_entry_phys = "0x0"\n')
            rc, out, err = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--bios", bios,
                                    "--json-progress"])
            self.assertEqual(rc, 0, out + err)
            g = os.path.join(root, "tolvane", "generated")
            units = sorted(os.path.join(g, f) for f in os.listdir(g) if f.endswith(".c"))
            self.assertEqual([os.path.basename(u) for u in units],
                             ["TestBIOS_dispatch.c", "TestBIOS_full.c", "psx_bios_builtin_registry.c"])
            with tempfile.TemporaryDirectory() as obj:
                compile_c(units, obj)
            disp = open(os.path.join(g, "TestBIOS_dispatch.c")).read()
            full = open(os.path.join(g, "TestBIOS_full.c")).read()
            rows = [int(k, 16) for k in re.findall(r"^    \{0x([0-9A-F]{8})u, \w+\},$", disp, re.M)]
            # Reset vector, the ROM function it calls, the BEV vector, the
            # kernel's dispatcher (from the trampoline) and both table targets.
            for key in (0x1FC00000, 0x1FC00040, 0x1FC00180, 0x500, 0x530, 0x538):
                self.assertIn(key, rows, hex(key))
            self.assertIn("0x%08Xu, /* crc32 */" % (zlib.crc32(rom) & 0xFFFFFFFF), disp)
            self.assertIn("TestBIOS_psx_bios_backend", disp)
            # The return point after the reset code's call resumes through a
            # _cont_ entry named by its KSEG1 address.
            self.assertIn("void TestBIOS_func_1FC00000_cont_BFC0000C(CPUState *cpu)", full)
            self.assertIn("(void)psx_rfe_mark_escape();", full)
            self.assertEqual(check_tables.check_tree(g, None, bios_image=bios), [])
            # A record that no longer matches its image is refused.
            broken = disp.replace("/* crc32 */", "/* crc32 */").replace(
                "0x%08Xu, /* crc32 */" % (zlib.crc32(rom) & 0xFFFFFFFF), "0x12345678u, /* crc32 */")
            self.assertNotEqual(check_tables.check_bios("TestBIOS", full, broken, bios), [])
            unsorted = disp.replace("{0x00000530u", "{0x00000999u")
            self.assertNotEqual(check_tables.check_bios("TestBIOS", full, unsorted, None), [])


# ------------------------------------------------------------------ command line

class CliTest(unittest.TestCase):
    def check_lines(self, out):
        events = []
        for line in out.splitlines():
            self.assertTrue(line.startswith("{"), line)
            self.assertNotRegex(line, r'":\s|,\s"', "not compact: " + line)
            obj = json.loads(line)
            self.assertIn(obj["event"], ("phase", "log", "error", "result"))
            if obj["event"] == "phase":
                self.assertTrue(0.0 <= obj["pct"] <= 1.0)
                self.assertRegex(line, r'"pct":[0-9.]+\}$')
            events.append(obj)
        return events

    def test_progress_and_result(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = make_project(tmp)
            stem = make_disc(tmp, "cdrom:\\SUM1000.EXE;1", {"SUM1000.EXE": os.path.join(GUEST, "sum1to1000.exe")})
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--disc", stem + ".cue",
                                  "--gen-marker", "SUM1000_dispatch.c", "--json-progress"])
            self.assertEqual(rc, 0, out)
            ev = self.check_lines(out)
            self.assertEqual(ev[-1]["event"], "result")
            self.assertIn("toolchain_bin", ev[-1])
            self.assertTrue(os.path.isfile(os.path.join(root, "generated", "SUM1000_dispatch.c")))
            # The single-file image reads the same way.
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--disc",
                                  stem + ".iso", "--json-progress"])
            self.assertEqual(rc, 0, out)

    def test_error_exits(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = make_project(tmp)
            exe = os.path.join(GUEST, "sum1to1000.exe")
            missing = make_disc(os.path.join(tmp, "m"), "cdrom:\\GONE.EXE;1", {"SUM1000.EXE": exe})
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--disc",
                                  missing + ".cue", "--json-progress"])
            ev = self.check_lines(out)
            self.assertEqual(rc, 2)
            self.assertEqual(ev[-1]["event"], "error")
            self.assertIn("GONE.EXE", ev[-1]["message"])
            wrong = make_disc(os.path.join(tmp, "w"), "cdrom:\\OTHER.EXE;1", {"OTHER.EXE": exe})
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--disc",
                                  wrong + ".iso", "--json-progress"])
            self.assertEqual(rc, 3)
            self.assertEqual(self.check_lines(out)[-1]["event"], "error")
            small = os.path.join(tmp, "small.bin")
            open(small, "wb").write(b"\0" * 1000)
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--bios", small,
                                  "--json-progress"])
            self.assertEqual(rc, 2)
            msg = self.check_lines(out)[-1]["message"]
            self.assertIn(small, msg)
            self.assertIn("524288", msg)

    def test_patches_and_bad_inputs(self):
        """[[recompiler.patch]]: applied to the game's text, refused where
        they find no translated code or a different word, hex keys must be
        strings; a malformed disc still ends with an error event."""
        exe = os.path.join(GUEST, "sum1to1000.exe")
        with open(exe, "rb") as fh:
            first = struct.unpack_from("<I", fh.read(), 2048)[0]  # the word at 0x80010000
        cases = [
            ("applied", 'address = "0x80010000"\nexpected = "0x%08X"\nreplacement = "0x00000000"' % first, 0, None),
            ("wrong word", 'address = "0x80010000"\nexpected = "0x12345678"\nreplacement = "0x0"', 2,
             "expects 0x12345678"),
            ("no code there", 'address = "0x80180000"\nexpected = "0x0"\nreplacement = "0x0"', 2,
             "lies in no translated code"),
            ("integer", 'address = 0x80010000\nexpected = "0x0"\nreplacement = "0x0"', 2,
             "recompiler.patch.address"),
        ]
        for what, body, want_rc, text in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                root = make_project(tmp, extra_toml='\n[[recompiler.patch]]\nid = "p"\n' + body + "\n")
                rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--json-progress"])
                ev = self.check_lines(out)
                self.assertEqual(rc, want_rc, out[-1500:])
                if text:
                    self.assertEqual(ev[-1]["event"], "error")
                    self.assertIn(text, ev[-1]["message"])
        with tempfile.TemporaryDirectory() as tmp:
            root = make_project(tmp)
            stem = make_disc(os.path.join(tmp, "d"), "cdrom:\\SUM1000.EXE;1", {"SUM1000.EXE": exe})
            iso = bytearray(open(stem + ".iso", "rb").read())
            base = struct.unpack_from("<I", iso, 16 * 2048 + 156 + 2)[0] * 2048  # the root directory
            third = base + iso[base] + iso[base + iso[base]]  # past "." and ".."
            iso[third] = 20  # the third record's length: shorter than a record
            bad = os.path.join(tmp, "bad.iso")
            open(bad, "wb").write(iso)
            rc, out, _ = run_cli(["generate", "--project-root", root, "--config", "game.toml", "--disc", bad,
                                  "--json-progress"])
            self.assertNotEqual(rc, 0)
            self.assertEqual(self.check_lines(out)[-1]["event"], "error")

    def test_string_escapes(self):
        line = progress.json_line([("event", "log"), ("message", 'a "q" \\ b\tc\nd é')])
        self.assertEqual(line, '{"event":"log","message":"a \\"q\\" \\\\ b c d é"}')
        # The host's unescape (drop each backslash, keep the next character).
        body = line.split('"message":"', 1)[1][:-2]
        self.assertEqual(re.sub(r"\\(.)", r"\1", body), 'a "q" \\ b c d é')

    def test_disc_set_script(self):
        with tempfile.TemporaryDirectory() as tmp:
            toml = os.path.join(tmp, "game.toml")
            open(toml, "w").write('[game]\nname = "x"\ndiscs = [\n  "a.cue", # one\n  "b.cue",\n]\nexe = "E"\n'
                                  '\n[recompiler]\nseeds = "s"\n')
            script = os.path.join(SRC, "tolvane", "tools", "new_project_layout", "update_disc_set.py")
            r = subprocess.run([sys.executable, script, "--game-toml", toml, "/d/1.cue", "/d/2.cue", "/d/3.cue"],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            import tomllib
            doc = tomllib.load(open(toml, "rb"))
            self.assertEqual(doc["game"]["discs"], ["/d/1.cue", "/d/2.cue", "/d/3.cue"])
            self.assertEqual(doc["game"]["exe"], "E")
            self.assertEqual(doc["recompiler"]["seeds"], "s")


# ------------------------------------------------------------------ bad inputs

class BadInputTest(unittest.TestCase):
    """Bad input files and settings end with a message naming the file and
    what is wrong and a nonzero exit status, never a traceback, and leave
    the files they would have rewritten as they were."""

    DISC_SET = os.path.join(SRC, "tolvane", "tools", "new_project_layout", "update_disc_set.py")
    RECORD = os.path.join(SRC, "guest", "bios", "bios_record.py")
    OBJDUMP = "mipsel-linux-gnu-objdump"

    def run_py(self, args, env=None):
        r = subprocess.run([sys.executable] + args, capture_output=True, text=True,
                           env=dict(os.environ, **(env or {})))
        self.assertNotIn("Traceback", r.stderr + r.stdout)
        return r

    def disc_set(self, text, discs):
        """Runs the disc-set script on a game.toml holding text; returns
        its result, the file's text after it and whether a temporary file
        was left."""
        tmp = tempfile.mkdtemp(prefix="discset-")
        self.addCleanup(shutil.rmtree, tmp, True)
        toml = os.path.join(tmp, "game.toml")
        with open(toml, "w", encoding="utf-8") as fh:
            fh.write(text)
        r = self.run_py([self.DISC_SET, "--game-toml", toml] + discs)
        with open(toml, encoding="utf-8") as fh:
            after = fh.read()
        return r, after, os.listdir(tmp) != ["game.toml"]

    def test_disc_set_names_with_brackets(self):
        import tomllib
        text = ('[game]\nname = "x"\ndiscs = [\n  "G [Disc 1].cue", # one ]\n  \'G [Disc 2].cue\',\n]\n'
                'exe = "E"\nnote = """\n[not a table]\n"""\n\n[recompiler]\nseeds = "s"\n')
        discs = ["N [Disc 1].cue", 'odd "name" \\ [2].cue']
        r, after, left = self.disc_set(text, discs)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(left)
        doc = tomllib.loads(after)
        self.assertEqual(doc["game"], {"name": "x", "discs": discs, "exe": "E", "note": "[not a table]\n"})
        self.assertEqual(doc["recompiler"], {"seeds": "s"})
        # A single "disc" key is replaced by the array.
        r, after, _ = self.disc_set('[game]\nname = "x"\ndisc = "a [1].cue"  # the disc\n[r]\nk = 1\n', ["b.cue"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tomllib.loads(after), {"game": {"name": "x", "discs": ["b.cue"]}, "r": {"k": 1}})

    def test_disc_set_refuses_what_it_cannot_rewrite(self):
        for what, text, needle in [
            ("unclosed array", '[game]\nname = "x"\ndiscs = [\n  "a.cue",\n\n[recompiler]\nseeds = "s"\n',
             "not valid TOML"),
            ("no [game]", '[recompiler]\nseeds = "s"\n', "no [game] table"),
            ("not TOML", '[game]\nname = \n', "not valid TOML"),
        ]:
            with self.subTest(what):
                r, after, left = self.disc_set(text, ["n.cue"])
                self.assertEqual(r.returncode, 2)
                self.assertIn("game.toml: ", r.stderr)
                self.assertIn(needle, r.stderr)
                self.assertNotIn("recorded", r.stdout)
                self.assertEqual(after, text)
                self.assertFalse(left)
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir-for-disc-set", "game.toml")
        r = self.run_py([self.DISC_SET, "--game-toml", missing, "a.cue"])
        self.assertEqual(r.returncode, 2)
        self.assertIn(missing, r.stderr)

    def test_disc_set_checks_the_rewrite(self):
        sys.path.insert(0, os.path.dirname(self.DISC_SET))
        try:
            import update_disc_set
        finally:
            sys.path.pop(0)
        import tomllib
        old = tomllib.loads('[game]\nname = "x"\ndiscs = ["a"]\n[r]\nk = 1\n')
        self.assertIsNone(update_disc_set.check(old, '[game]\nname = "x"\ndiscs = ["b"]\n[r]\nk = 1\n', ["b"]))
        self.assertIn("more than", update_disc_set.check(old, '[game]\nname = "x"\ndiscs = ["b"]\n[r]\nk = 2\n', ["b"]))
        self.assertIn("not be the given", update_disc_set.check(old, '[game]\nname = "x"\ndiscs = ["a"]\n[r]\nk = 1\n',
                                                                ["b"]))
        self.assertIn("not be valid TOML", update_disc_set.check(old, '[game]\ndiscs = ["b"\n', ["b"]))

    def test_checker_reports_missing_inputs(self):
        with tempfile.TemporaryDirectory() as tmp:
            gone = os.path.join(tmp, "gone_dispatch.c")
            self.assertEqual(check_tables.check_tree(None, None, game_dispatch=gone),
                             ["%s: no such game dispatch unit" % gone])
            script = os.path.join(SRC, "tolvane", "check_tables.py")
            r = self.run_py([script, "--game-dispatch", gone])
            self.assertEqual(r.returncode, 1)
            self.assertIn(gone, r.stdout)
            self.assertNotIn("all tables consistent", r.stdout)
            bios_dir = os.path.join(BUILD, "translated", "kit_bios")
            image = os.path.join(tmp, "gone.bin")
            r = self.run_py([script, "--bios-dir", bios_dir, "--bios-image", image])
            self.assertEqual(r.returncode, 1)
            self.assertIn("%s: cannot read the BIOS image" % image, r.stdout)
            r = self.run_py([script, "--bios-dir", os.path.join(tmp, "nodir")])
            self.assertEqual(r.returncode, 1)
            self.assertIn("no such BIOS directory", r.stdout)
            # The build's own BIOS units still pass against their image.
            r = self.run_py([script, "--bios-dir", bios_dir, "--bios-image", os.path.join(GUEST, "kit_bios.bin")])
            self.assertEqual((r.returncode, r.stdout.strip()), (0, "tolvane: check: all tables consistent"))

    def test_bios_record_bad_inputs(self):
        elf = os.path.join(GUEST, "kit_bios.elf")
        with tempfile.TemporaryDirectory() as tmp:
            rom = os.path.join(tmp, "rom.bin")
            shutil.copy(os.path.join(GUEST, "kit_bios.bin"), rom)
            junk = os.path.join(tmp, "junk.elf")
            open(junk, "w").write("not an ELF file\n")
            src = os.path.join(tmp, "d.s")
            open(src, "w").write(".data\n.globl kernel_event_return\nkernel_event_return: .word 0\n")
            data_only = os.path.join(tmp, "d.o")
            subprocess.run(["mipsel-linux-gnu-as", "-o", data_only, src], check=True)
            for what, args, needle in [
                ("missing ROM", [self.OBJDUMP, elf, os.path.join(tmp, "gone.bin")], "gone.bin: cannot read"),
                ("missing objdump", [os.path.join(tmp, "no-objdump"), elf, rom], "cannot run objdump"),
                ("objdump fails", [self.OBJDUMP, junk, rom], "junk.elf: objdump failed"),
                ("no code symbols", [self.OBJDUMP, data_only, rom], "d.o: no code symbols"),
            ]:
                with self.subTest(what):
                    r = self.run_py([self.RECORD] + args)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(needle, r.stderr)
                    self.assertEqual(sorted(os.listdir(tmp)), ["d.o", "d.s", "junk.elf", "rom.bin"])
            # objdump's own message is passed on.
            r = self.run_py([self.RECORD, self.OBJDUMP, junk, rom])
            self.assertIn("file format not recognized", r.stderr)
            # A ROM path that needs escaping in TOML.
            odd = os.path.join(tmp, 'a "q" \\ dir')
            os.makedirs(odd)
            rom2 = os.path.join(odd, "rom.bin")
            shutil.copy(rom, rom2)
            r = self.run_py([self.RECORD, self.OBJDUMP, elf, rom2])
            self.assertEqual(r.returncode, 0, r.stderr)
            import tomllib
            prof = tomllib.load(open(os.path.join(odd, "rom.toml"), "rb"))
            self.assertEqual(prof["recompiler"]["seeds"], os.path.join(odd, "rom_seeds.txt"))
            self.assertEqual(prof["program"]["rom"], rom2)
            self.assertGreater(len(open(prof["recompiler"]["seeds"]).read().splitlines()), 0)

    def test_bios_profile_errors(self):
        from tolvane import config
        head = '[program]\nname = "X"\n[recompiler]\nseeds = %s\n'
        copy = ('[[recompiler.address_model.copy]]\nname = "kernel"\nrom_lo = "0x1FC10000"\n'
                'ram_lo = "0x500"\ndispatch_key = "ram"\n')
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "p.toml")
            for what, text, needle in [
                ("copy without rom_hi", head % '"none"' + copy, "address_model.copy 'kernel' is missing 'rom_hi'"),
                ("missing seed file", head % '"typo_seeds.txt"', "typo_seeds.txt does not exist"),
                ("vector without count", head % '"none"' + '[[recompiler.bios_vectors]]\ntable_rom_addr = "0x0"\n',
                 "bios_vectors is missing 'table_count'"),
            ]:
                with self.subTest(what):
                    open(path, "w").write(text)
                    with self.assertRaises(config.ConfigError) as cm:
                        config.load_bios_profile(path)
                    self.assertIn(path, str(cm.exception))
                    self.assertIn(needle, str(cm.exception))
            open(os.path.join(tmp, "s.txt"), "w").write("0xBFC00040  # a seed\n")
            open(path, "w").write(head % '"%s"' % os.path.join(tmp, "s.txt"))
            self.assertEqual(config.load_bios_profile(path).seeds, [0xBFC00040])
            open(path, "w").write(head % '"none"')
            self.assertEqual(config.load_bios_profile(path).seeds, [])
            self.assertEqual(config.builtin_profile("OpenBIOS").seeds, [])
            # Through the command line: exit status 2, the error names the profile.
            bios = os.path.join(tmp, "x.bin")
            shutil.copy(os.path.join(GUEST, "kit_bios.bin"), bios)
            open(os.path.join(tmp, "x.toml"), "w").write(head % '"none"' + copy)
            rc, out, err = run_cli(["bios", "--bios", bios, "--out", os.path.join(tmp, "out"), "--json-progress"])
            self.assertEqual(rc, 2, out + err)
            self.assertIn("x.toml: address_model.copy 'kernel' is missing 'rom_hi'",
                          json.loads(out.splitlines()[-1])["message"])

    def test_translate_every_must_be_a_number(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = make_project(tmp)
            for value in ("two", "0", "-2", "2x"):
                with self.subTest(value=value):
                    r = self.run_py([CLI, "generate", "--project-root", root, "--config", "game.toml",
                                     "--json-progress"], env={"TOLVANE_TRANSLATE_EVERY": value})
                    self.assertEqual(r.returncode, 2)
                    ev = json.loads(r.stdout.splitlines()[-1])
                    self.assertEqual(ev["event"], "error")
                    self.assertIn("TOLVANE_TRANSLATE_EVERY", ev["message"])
                    self.assertFalse(os.path.exists(os.path.join(root, "generated")))


# ------------------------------------------------------------------ overlay shards

# A code image as the game loads it: main (a seed) calls leaf and loop,
# split (a seed) branches over a data word (two ranges), calls (a seed)
# calls through a register and with a branch, far (a seed) skips a word 17
# times (18 ranges: left out). JAL words are written out: they hold only the low 28
# bits of the target, the same in every segment.
SHARD_IMAGE = """
main:   addiu $sp, $sp, -8
        sw    $ra, 4($sp)
        .word 0x0C000000 | (0x100040 >> 2)   # jal leaf
        addiu $a0, $zero, 3
        .word 0x0C000000 | (0x100060 >> 2)   # jal loop
        addu  $a0, $v0, $zero
        lw    $ra, 4($sp)
        jr    $ra
        addiu $sp, $sp, 8
        .space 0x40 - 0x24
leaf:   addu  $v0, $a0, $a0
        jr    $ra
        nop
        .space 0x60 - 0x4C
loop:   addu  $v0, $zero, $zero
1:      addu  $v0, $v0, $a0
        addiu $a0, $a0, -1
        bgtz  $a0, 1b
        nop
        jr    $ra
        nop
        .space 0x80 - 0x7C
split:  b     2f
        addiu $v0, $zero, 1
        .word 0x12345678
2:      jr    $ra
        nop
        .space 0xA0 - 0x94
calls:  jalr  $t9
        nop
        bgezal $a0, leaf
        nop
        jr    $ra
        nop
        .space 0xC0 - 0xB8
far:
""" + "".join("        b 3f\n        nop\n        .word 0\n3:\n" for _ in range(17)) + """
        jr    $ra
        nop
"""


class ShardTest(unittest.TestCase):
    """The shard subcommand: a code image into an overlay shard compiled by
    gcc or tcc and its manifest, in the cache folder of its flavour and
    segment."""

    BASE = 0x00100000
    OWN = {"main": 0x00, "leaf": 0x40, "loop": 0x60, "split": 0x80, "calls": 0xA0}
    FAR = 0xC0
    CFG = "cg13_baa243b3_gc0badf00d_f0"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tolvane-shard-test-")
        words = assemble(SHARD_IMAGE, cls.tmp)
        cls.image = struct.pack("<%dI" % len(words), *words)
        cls.image_path = os.path.join(cls.tmp, "overlay.bin")
        with open(cls.image_path, "wb") as fh:
            fh.write(cls.image)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def shard(self, out, seg=0x80000000, compiler="gcc", extra=()):
        args = ["shard", "--image", self.image_path, "--load-address", "0x%08X" % (seg | self.BASE),
                "--entry", "0x%08X" % (seg | self.BASE), "--entry", "%08x" % (seg | self.BASE + self.FAR),
                "--entry", "0x%08X" % (seg | self.BASE + self.OWN["split"]),
                "--entry", "0x%08X" % (seg | self.BASE + self.OWN["calls"]),
                "--out-dir", out, "--game-id", "SLUS_000.01", "--config-hash", "0BADF00D",
                "--compiler", compiler] + list(extra)
        rc, stdout, stderr = run_cli(args)
        self.assertNotIn("Traceback", stdout + stderr)
        return rc, stdout, stderr

    def folder(self, out, seg, compiler):
        sub = {0: ["seg-kuseg"], 0x80000000: [], 0xA0000000: ["seg-kseg1"]}[seg]
        return os.path.join(out, "SLUS_000.01", compiler, "linux-x64", self.CFG, *sub)

    def read_manifest(self, path, seg):
        """The records, checked line by line as the loader reads them."""
        with open(path, encoding="ascii") as fh:
            lines = fh.read().split("\n")
        self.assertEqual(lines[0], "# tolvane overlay provenance hosted-v1")
        self.assertEqual(lines[-1], "")
        k = 1
        if seg != 0x80000000:
            self.assertEqual(lines[1], "S %X" % seg)
            k = 2
        m = re.fullmatch(r"P ([0-9A-F]{16})", lines[k])
        self.assertTrue(m, lines[k])
        records = {}
        for line in lines[k + 1:-1]:
            f = re.fullmatch(r"F ([0-9A-F]{8}) ([0-9A-F]{8})", line)
            r = re.fullmatch(r"R ([0-9A-F]{8}) ([0-9A-F]+)", line)
            self.assertTrue(f or r, line)
            if f:
                entry = int(f.group(1), 16)
                records[entry] = (int(f.group(2), 16), [])
            else:
                records[entry][1].append((int(r.group(1), 16), int(r.group(2), 16)))
        return int(m.group(1), 16), records

    def test_image_into_shard_and_manifest(self):
        cases = [(0x80000000, "gcc"), (0x00000000, "tcc"), (0xA0000000, "gcc"), (0x80000000, "tcc")]
        crc = zlib.crc32(self.image) & 0xFFFFFFFF
        lo, hi = self.BASE, self.BASE + len(self.image)
        for seg, compiler in cases:
            with self.subTest(segment="%08X" % seg, compiler=compiler), tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "cache")
                unit = os.path.join(tmp, "unit.c")
                rc, stdout, stderr = self.shard(out, seg, compiler, ["--keep-c", unit])
                self.assertEqual(rc, 0, stderr)
                folder = self.folder(out, seg, compiler)
                stem = "%08X_%08X" % (self.BASE, crc)
                so = os.path.join(folder, stem + ".so")
                self.assertEqual(stdout, "shard: %s functions=5 skipped=1\n" % so)
                self.assertEqual(sorted(os.listdir(folder)), [stem + ".ranges", stem + ".so"])
                self.assertEqual(os.stat(so).st_mode & 0o777, 0o755)
                self.assertEqual(os.stat(os.path.join(folder, stem + ".ranges")).st_mode & 0o777, 0o644)
                d = folder
                while d != tmp:
                    self.assertEqual(os.stat(d).st_mode & 0o777, 0o755, d)
                    d = os.path.dirname(d)

                pair, records = self.read_manifest(os.path.join(folder, stem + ".ranges"), seg)
                self.assertEqual(sorted(records), sorted(seg | self.BASE + o for o in self.OWN.values()))
                for entry, (fcrc, ranges) in records.items():
                    self.assertTrue(1 <= len(ranges) <= 16)
                    code = b""
                    for start, n in ranges:
                        self.assertEqual(start & 0xE0000000, 0x80000000)
                        p = start & 0x1FFFFFFF
                        self.assertTrue(lo <= p and p + n <= hi and p % 4 == 0 and n % 4 == 0 and n > 0)
                        code += self.image[p - lo:p - lo + n]
                    self.assertEqual(fcrc, zlib.crc32(code) & 0xFFFFFFFF, "%08X" % entry)
                    spans = sorted((s & 0x1FFFFFFF, (s & 0x1FFFFFFF) + n) for s, n in ranges)
                    self.assertTrue(all(a[1] <= b[0] for a, b in zip(spans, spans[1:])))
                    self.assertTrue(any(a <= entry & 0x1FFFFFFF < b for a, b in spans))
                split = records[seg | self.BASE + self.OWN["split"]][1]
                self.assertEqual(split, [(0x80000000 | self.BASE + 0x80, 8), (0x80000000 | self.BASE + 0x8C, 8)])

                # The exports: overlay_abi, overlay_init, overlay_flush_cycles,
                # overlay_pair_id and one func_ per record, nothing else of
                # the unit (tcc adds its linker's own symbols, all starting
                # with '_').
                nm = subprocess.run(["nm", "-D", "--defined-only", so], capture_output=True, text=True, check=True)
                names = {l.split()[-1] for l in nm.stdout.splitlines() if l.strip()}
                want = {"overlay_abi", "overlay_init", "overlay_flush_cycles", "overlay_pair_id"}
                want |= {"func_%08X" % e for e in records}
                self.assertEqual({n for n in names if not n.startswith("_")}, want)
                lib = ctypes.CDLL(so)
                lib.overlay_pair_id.restype = ctypes.c_uint64
                lib.overlay_abi.restype = ctypes.c_uint32
                self.assertEqual(lib.overlay_pair_id(), pair)
                self.assertEqual(lib.overlay_abi(), 25)

                # The unit compiles warning-free with both compilers; every
                # leader is a resume point and a guest call goes out and
                # comes back at its return address.
                for cc, flags in (("gcc", ["-O2", "-fPIC", "-fvisibility=hidden"]), ("tcc", [])):
                    r = subprocess.run([cc, "-std=c11", "-Wall", "-Werror", "-shared"] + flags +
                                       ["-I", SRC, "-o", os.path.join(tmp, cc + ".so"), unit],
                                       capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stderr[:2000])
                with open(unit) as fh:
                    c = fh.read()
                for key in (0x100010, 0x100018, 0x100064):
                    self.assertIn("case 0x%08Xu: goto L_%08X;" % (key, seg | key), c)
                # (JAL, JALR through the register read before its delay slot, BGEZAL.)
                for target, ret in (("0x%08Xu" % (seg | 0x100040), 0x100010), (r"t\d+", 0x1000A8),
                                    ("0x%08Xu" % (seg | 0x100040), 0x1000B0)):
                    self.assertRegex(c, r"if \(psx_call_out_l\(cpu, &lc, %s, 0x%08Xu\)\) goto out;\n\s*goto L_%08X;"
                                     % (target, seg | ret, seg | ret))
                self.assertRegex(c, r"const uint32_t t\d+ = cpu->gpr\[25\];")
                self.assertIn("if (psx_shard_enter(cpu, key, 0x%08Xu)) return;" % (seg | 0x100060), c)

    def test_shard_is_published_before_its_manifest(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cache")
            folder = self.folder(out, 0x80000000, "gcc")
            log = os.path.join(tmp, "seen")
            cc = os.path.join(tmp, "cc")

            def wrapper(status):
                # Records the output name and the folder while compiling.
                with open(cc, "w") as fh:
                    fh.write('#!/bin/sh\nprev=\nfor a; do [ "$prev" = -o ] && out=$a; prev=$a; done\n'
                             'echo "$out" > "%s"; ls -a "$(dirname "$out")" >> "%s"\n%s\n'
                             % (log, log, 'exec gcc "$@"' if status == 0 else "exit %d" % status))
                os.chmod(cc, 0o755)

            def left():
                return sorted(n for n in os.listdir(folder) if n not in (".", ".."))

            wrapper(0)
            rc, stdout, stderr = self.shard(out, extra=["--cc", cc])
            self.assertEqual(rc, 0, stderr)
            with open(log) as fh:
                seen = fh.read().split()
            # Compiled under a hidden temporary name in its own folder, with
            # no manifest there yet.
            self.assertEqual(os.path.dirname(seen[0]), folder)
            self.assertTrue(os.path.basename(seen[0]).startswith("."))
            self.assertFalse(any(n.endswith(".ranges") or n.endswith(".so") for n in seen[1:]), seen)
            stem = left()[0][:-len(".ranges")]
            self.assertEqual(left(), [stem + ".ranges", stem + ".so"])

            # A manifest that cannot be put in place: the shard is there,
            # no temporary is left, and the line names the manifest.
            for n in left():
                os.unlink(os.path.join(folder, n))
            os.mkdir(os.path.join(folder, stem + ".ranges"))
            rc, stdout, stderr = self.shard(out)
            self.assertEqual(rc, 1)
            self.assertEqual(stdout, "")
            self.assertEqual(len(stderr.splitlines()), 1)
            self.assertIn(stem + ".ranges", stderr)
            self.assertEqual(left(), [stem + ".ranges", stem + ".so"])
            self.assertTrue(os.path.isdir(os.path.join(folder, stem + ".ranges")))
            os.rmdir(os.path.join(folder, stem + ".ranges"))
            os.unlink(os.path.join(folder, stem + ".so"))

            # A compiler that fails leaves nothing behind.
            wrapper(3)
            rc, stdout, stderr = self.shard(out, extra=["--cc", cc])
            self.assertEqual(rc, 1)
            self.assertEqual(len(stderr.splitlines()), 1)
            self.assertIn("failed", stderr)
            self.assertEqual(left(), [])

    def test_bad_inputs(self):
        missing = os.path.join(self.tmp, "missing.bin")
        big = os.path.join(self.tmp, "big.bin")
        with open(big, "wb") as fh:
            fh.write(b"\0" * 0x100)
        base = ["--out-dir", "OUT", "--game-id", "G", "--config-hash", "1"]
        img = ["--image", self.image_path]
        cases = [
            ("missing image", ["--image", missing, "--load-address", "80100000", "--entry", "80100000"],
             missing + ": code image not found"),
            ("address not hex", img + ["--load-address", "0x8010zz00", "--entry", "80100000"],
             "--load-address '0x8010zz00': not a 32-bit hex value"),
            ("no RAM segment", img + ["--load-address", "0xC0100000", "--entry", "C0100000"],
             self.image_path + ": load address 0xC0100000 is in no segment"),
            ("misaligned", img + ["--load-address", "0x80100002", "--entry", "80100002"],
             self.image_path + ": load address 0x80100002 is not word-aligned"),
            ("past 8 MiB", ["--image", big, "--load-address", "0x807FFF80", "--entry", "807FFF80"],
             big + ": 256 bytes at 0x807FFF80 end past the 8 MiB"),
            ("entry outside", img + ["--load-address", "0x80100000", "--entry", "0x80100200"],
             "--entry 0x80100200: entry 0x80100200 lies outside the image (0x80100000-0x801001%02X)"
             % (len(self.image) - 0x101)),
            ("entry in another segment", img + ["--load-address", "0x80100000", "--entry", "0xA0100000"],
             "--entry 0xA0100000: entry 0xA0100000 is not in the image's segment KSEG0"),
            ("bad config hash", img + ["--load-address", "0x80100000", "--entry", "80100000", "--config-hash", "x"],
             "--config-hash 'x': not a 32-bit hex value"),
        ]
        for what, args, text in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                full = ["shard"] + [a if a != "OUT" else os.path.join(tmp, "c") for a in base] + args
                rc, stdout, stderr = run_cli(full)
                self.assertEqual(rc, 2, stderr)
                self.assertEqual(stdout, "")
                self.assertEqual(len(stderr.splitlines()), 1, stderr)
                self.assertIn(text, stderr)
                self.assertFalse(os.path.exists(os.path.join(tmp, "c")))


if __name__ == "__main__":
    unittest.main()
