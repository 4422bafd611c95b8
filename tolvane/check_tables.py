"""Checks emitted units: the tables must be sorted and unique, every
translated function and every leader (resume point) must have its row, the
game index must agree with the rows, and a BIOS image record must match the
image file. Usable as `python3 tolvane/check_tables.py --bios-dir D
--game-dir D [--bios-image F] [--game-dispatch F]`; prints one line per
problem and exits 1 when there is any."""

import argparse
import hashlib
import os
import re
import struct
import sys
import zlib

PHYS = 0x1FFFFFFF
_FUNC = re.compile(r"^void (\w+)\(CPUState \*cpu(, uint32_t entry)?\) \{$")
_LABEL = re.compile(r"^L_([0-9A-F]{8}): \{")
_CASE = re.compile(r"^\s+case 0x([0-9A-F]{8})u: goto L_([0-9A-F]{8});")
_HEX = r"0x([0-9A-Fa-f]{8})u"


def _functions(text):
    """name -> (labels, resume cases, entry switch cases) of every defined function."""
    out = {}
    cur = None
    in_head = False
    for line in text.splitlines():
        m = _FUNC.match(line)
        if m:
            cur = m.group(1)
            out[cur] = {"labels": [], "cases": {}, "entries": {}, "shared": bool(m.group(2)), "body": [],
                        "entry": None}
            in_head = True
            section = "cases"
            continue
        if cur is None:
            continue
        out[cur]["body"].append(line)
        if in_head:
            g = re.match(r"\s+goto L_([0-9A-F]{8});$", line)
            if g:
                out[cur]["entry"] = int(g.group(1), 16)
            if line.strip() == "switch (entry) {":
                section = "entries"
            c = _CASE.match(line)
            if c:
                out[cur][section][int(c.group(1), 16)] = int(c.group(2), 16)
            if line.startswith("L_"):
                in_head = False
        m = _LABEL.match(line)
        if m:
            out[cur]["labels"].append(int(m.group(1), 16))
    return out


def _table(text, name, fields):
    """Rows of `const T name[n] = { {...}, ... };` as tuples of ints/names."""
    m = re.search(r"^const \w+ %s\[\d+\] = \{\n(.*?)^\};" % re.escape(name), text, re.S | re.M)
    if m is None:
        return None
    rows = []
    for line in m.group(1).splitlines():
        line = line.strip().rstrip(",")
        if not line.startswith("{"):
            continue
        parts = [p.strip() for p in line.strip("{}").split(",")]
        row = []
        for p in parts[:fields]:
            h = re.fullmatch(r"0x([0-9A-Fa-f]+)u|(\d+)u?", p)
            row.append(int(h.group(1), 16) if h and h.group(1) else int(h.group(2)) if h else p)
        rows.append(tuple(row))
    return rows


def _const(text, name):
    m = re.search(r"^const uint32_t %s = (?:0x([0-9A-Fa-f]+)u|(\d+)u);" % re.escape(name), text, re.M)
    if m is None:
        return None
    return int(m.group(1), 16) if m.group(1) else int(m.group(2))


def _count_ok(text, name, rows, problems, unit):
    n = _const(text, name + "_count")
    if n is None:
        problems.append("%s: %s_count is missing" % (unit, name))
    elif n != len(rows) and not (n == 0 and len(rows) == 1 and all(v in (0, "0") for v in rows[0])):
        problems.append("%s: %s_count is %d but the table has %d rows" % (unit, name, n, len(rows)))
    return n or 0


def _image_facts(data):
    """The image record's fields as the image file gives them."""
    n4 = len(data) // 4
    return {"size": len(data), "crc32": zlib.crc32(data) & 0xFFFFFFFF,
            "image_wordsum": sum(struct.unpack("<%dI" % n4, data[:n4 * 4])) & 0xFFFFFFFF,
            "sha256": hashlib.sha256(data).hexdigest()}


def _read_image(path):
    """(the image's bytes, None), or (None, what is wrong)."""
    try:
        with open(path, "rb") as fh:
            return fh.read(), None
    except OSError as e:
        return None, "%s: cannot read the BIOS image: %s" % (path, e.strerror or e)


def check_bios(prefix, full_text, disp_text, image=None, unit="BIOS", image_facts=None):
    """image is the image file's path; image_facts, when given, are its
    _image_facts (so a caller checking several units reads it once)."""
    problems = []
    P = prefix
    rows = _table(disp_text, "%s_dispatch_table" % P, 2)
    if rows is None:
        return ["%s: no %s_dispatch_table" % (unit, P)]
    n = _count_ok(disp_text, "%s_dispatch_table" % P, rows, problems, unit)
    rows = rows[:n]
    keys = [r[0] for r in rows]
    for a, b in zip(keys, keys[1:]):
        if b <= a:
            problems.append("%s: dispatch table not sorted and unique at key 0x%08X after 0x%08X" % (unit, b, a))
    if "const PsxBiosBackend %s_psx_bios_backend" % P not in disp_text:
        problems.append("%s: %s_psx_bios_backend is missing" % (unit, P))
    prm = {k: _const(disp_text, "%s_%s" % (P, k)) for k in
           ("kernel_key_lo", "kernel_key_hi", "kernel_rom_lo", "kernel_rom_hi", "shell_lo", "shell_hi", "shell_rom")}
    if None in prm.values():
        problems.append("%s: dispatcher parameters are missing" % unit)
        return problems
    funcs = _functions(full_text)
    extra = set(re.findall(r"^    0x[0-9A-F]{8}u, (\w+),\n\};", disp_text, re.M)) - {"0"}
    by_name = {}
    for k, fn in rows:
        if fn in by_name:
            problems.append("%s: %s has two rows" % (unit, fn))
        by_name[fn] = k
        if fn not in funcs:
            problems.append("%s: row 0x%08X names %s, which %s_full.c does not define" % (unit, k, fn, P))

    def key_of(addr):
        p = addr & PHYS
        if prm["kernel_rom_lo"] <= p < prm["kernel_rom_hi"]:
            return p - prm["kernel_rom_lo"] + prm["kernel_key_lo"]
        return p

    entry_keys = {k for k, fn in rows if "_cont_" not in fn}
    for name, info in funcs.items():
        if name in extra:
            continue
        m = re.fullmatch(r"%s_func_([0-9A-F]{8})(?:_cont_([0-9A-F]{8}))?" % re.escape(P), name)
        if m is None:
            problems.append("%s: %s is not named as a translated function" % (unit, name))
            continue
        if name not in by_name:
            problems.append("%s: %s has no dispatch row" % (unit, name))
            continue
        want = key_of(int(m.group(2), 16)) if m.group(2) else int(m.group(1), 16)
        if by_name[name] != want:
            problems.append("%s: %s is keyed 0x%08X, expected 0x%08X" % (unit, name, by_name[name], want))
        if m.group(2):
            continue
        labels = set(info["labels"])
        resumed = set(info["cases"].values())
        for l in sorted(labels - resumed):
            problems.append("%s: leader 0x%08X of %s is not a resume point" % (unit, l, name))
        conts = {int(c[-8:], 16) & PHYS for c in funcs if c.startswith(name + "_cont_")}
        for r, l in info["cases"].items():
            if l not in labels:
                problems.append("%s: resume case 0x%08X of %s names no block" % (unit, r, name))
            # A resume point that is also another function's entry is
            # dispatched to that function (the same code from there on).
            if l != info["entry"] and r not in conts and key_of(r) not in entry_keys:
                problems.append("%s: resume point 0x%08X of %s has no _cont_ entry" % (unit, r, name))
    # Kernel bodies: one per dispatch key inside the RAM kernel.
    bodies = _table(disp_text, "%s_kernel_bodies" % P, 3) or []
    nb = _count_ok(disp_text, "%s_kernel_bodies" % P, bodies, problems, unit)
    bodies = bodies[:nb]
    lo, hi = prm["kernel_key_lo"], prm["kernel_key_hi"]
    want_keys = [k for k in keys if lo <= k < hi]
    got = [b[0] for b in bodies]
    if got != sorted(set(got)):
        problems.append("%s: kernel bodies not sorted and unique" % unit)
    if sorted(set(got)) != want_keys:
        missing = sorted(set(want_keys) - set(got))
        problems.append("%s: kernel bodies do not match the kernel keys (%d missing, %d extra)"
                        % (unit, len(missing), len(set(got) - set(want_keys))))
    for a, blo, bhi in bodies:
        if not (blo <= a < bhi and lo <= blo and bhi <= hi):
            problems.append("%s: kernel body 0x%08X [0x%08X, 0x%08X) does not hold its key inside the kernel"
                            % (unit, a, blo, bhi))
    ranges = _table(disp_text, "%s_patch_ranges" % P, 2) or []
    nr = _count_ok(disp_text, "%s_patch_ranges" % P, ranges, problems, unit)
    prev = None
    for plo, phi in ranges[:nr]:
        if not (lo <= plo < phi <= hi) or (prev is not None and plo < prev):
            problems.append("%s: patch range [0x%08X, 0x%08X) is out of order or outside the kernel" % (unit, plo, phi))
        prev = phi
    # The image record.
    rec = {}
    for field in ("kbless_ram_lo", "kbless_ram_hi", "kbless_rom_off", "size", "crc32", "image_wordsum"):
        m = re.search(r"^\s+%s, /\* %s \*/" % (_HEX, field), disp_text, re.M)
        rec[field] = int(m.group(1), 16) if m else None
    m = re.search(r'^\s+"([0-9a-f]{64})", /\* sha256 \*/', disp_text, re.M)
    rec["sha256"] = m.group(1) if m else None
    if None in rec.values():
        problems.append("%s: the image record is incomplete" % unit)
        return problems
    if rec["kbless_ram_lo"] != lo or rec["kbless_ram_hi"] != hi:
        problems.append("%s: the image record's kernel window differs from the dispatcher's" % unit)
    if rec["kbless_rom_off"] + (hi - lo) > rec["size"]:
        problems.append("%s: the kernel window exceeds the ROM" % unit)
    if image is not None:
        actual = image_facts
        if actual is None:
            data, err = _read_image(image)
            if err:
                problems.append("%s: %s" % (unit, err))
                return problems
            actual = _image_facts(data)
        for k, v in actual.items():
            if rec[k] != v:
                problems.append("%s: image record %s does not match %s" % (unit, k, image))
    return problems


def check_game(full_text, disp_text, unit="game"):
    problems = []
    rows = _table(disp_text, "k_psx_game_dispatch", 5)
    if rows is None:
        return ["%s: no k_psx_game_dispatch" % unit]
    n = _const(disp_text, "k_psx_game_dispatch_count")
    rows = rows[:n or 0]
    addrs = [r[0] for r in rows]
    for a, b in zip(addrs, addrs[1:]):
        if b <= a:
            problems.append("%s: dispatch rows not sorted and unique at 0x%08X after 0x%08X" % (unit, b, a))
    index_m = re.search(r"^const uint16_t k_psx_game_dispatch_index\[\d+\] = \{\n(.*?)^\};", disp_text, re.S | re.M)
    index = [int(v) for v in re.findall(r"\d+", index_m.group(1))] if index_m else []
    ni = _const(disp_text, "k_psx_game_dispatch_index_count")
    index = index[:ni or 0]
    base = _const(disp_text, "k_psx_game_index_base")
    if rows:
        want = (addrs[-1] - addrs[0]) // 4 + 1
        if ni != want or base != addrs[0]:
            problems.append("%s: index covers %s slots from 0x%08X; the rows need %d from 0x%08X"
                            % (unit, ni, base or 0, want, addrs[0]))
        else:
            expect = [0] * want
            for k, a in enumerate(addrs):
                if a & 3:
                    problems.append("%s: row 0x%08X is not word-aligned" % (unit, a))
                    continue
                expect[(a - addrs[0]) // 4] = k + 1
            if index != expect:
                bad = next(k for k in range(want) if index[k] != expect[k])
                problems.append("%s: index slot %d (0x%08X) holds %d, expected %d"
                                % (unit, bad, addrs[0] + 4 * bad, index[bad], expect[bad]))
    ranges = _table(disp_text, "k_psx_game_code_ranges", 2) or []
    nr = _const(disp_text, "k_psx_game_code_range_count") or 0
    ranges = ranges[:nr]
    lo = _const(disp_text, "k_psx_game_text_lo")
    hi = _const(disp_text, "k_psx_game_text_hi")
    for g, resume, first, count, fn in rows:
        if resume not in (0, g):
            problems.append("%s: row 0x%08X has resume_pc 0x%08X" % (unit, g, resume))
        if first + count > len(ranges):
            problems.append("%s: row 0x%08X names code ranges past the table" % (unit, g))
        if lo is not None and not (lo <= (g & PHYS) <= hi):
            problems.append("%s: row 0x%08X lies outside the text window" % (unit, g))
        for s, length in ranges[first:first + count]:
            if length == 0 or length & 3:
                problems.append("%s: code range 0x%08X of row 0x%08X has length %d" % (unit, s, g, length))
    by_addr = {r[0]: r for r in rows}
    funcs = _functions(full_text)
    for name, info in funcs.items():
        m = re.fullmatch(r"(func|psx_alias_body)_([0-9A-F]{8})", name)
        if m is None:
            problems.append("%s: %s is not named as a translated game function" % (unit, name))
            continue
        a = int(m.group(2), 16)
        if m.group(1) == "func":
            r = by_addr.get(a)
            if r is None or r[1] != 0 or r[4] != name:
                problems.append("%s: %s has no function-entry row" % (unit, name))
        for l in info["labels"]:
            r = by_addr.get(l)
            if r is None:
                problems.append("%s: leader 0x%08X of %s has no dispatch row" % (unit, l, name))
                continue
            covered = any(s <= l < s + length for s, length in ranges[r[2]:r[2] + r[3]])
            if r[3] and not covered:
                problems.append("%s: leader 0x%08X of %s lies outside its code ranges" % (unit, l, name))
        labels = set(info["labels"])
        for l in sorted(labels - set(info["cases"].values())):
            problems.append("%s: leader 0x%08X of %s is not a resume point" % (unit, l, name))
    for g, resume, first, count, fn in rows:
        if fn not in funcs:
            problems.append("%s: row 0x%08X names %s, which the code unit does not define" % (unit, g, fn))
    return problems


def _read(path):
    with open(path, encoding="utf-8") as fh:
        return fh.read()


def check_tree(bios_dir, game_dir, bios_image=None, game_dispatch=None):
    problems = []
    matched = False
    if bios_image and not bios_dir:
        problems.append("%s: given without a BIOS directory (--bios-dir) to check it against" % bios_image)
    if bios_dir and not os.path.isdir(bios_dir):
        problems.append("%s: no such BIOS directory" % bios_dir)
    elif bios_dir:
        # The image is read and summed once for every unit.
        facts = None
        if bios_image:
            data, err = _read_image(bios_image)
            if err:
                problems.append(err)
            else:
                facts = _image_facts(data)
        for fn in sorted(os.listdir(bios_dir)):
            if not fn.endswith("_dispatch.c"):
                continue
            p = fn[:-len("_dispatch.c")]
            full = os.path.join(bios_dir, p + "_full.c")
            if not os.path.isfile(full):
                problems.append("%s: %s has no %s_full.c" % (bios_dir, fn, p))
                continue
            disp = _read(os.path.join(bios_dir, fn))
            image = None
            if facts and re.search(r"0x%08Xu, /\* crc32 \*/" % facts["crc32"], disp):
                image = bios_image
                matched = True
            problems += check_bios(p, _read(full), disp, image, unit=os.path.join(bios_dir, fn),
                                   image_facts=facts if image else None)
        # The image given must be one the directory translates (a record
        # whose CRC-32 no longer matches its image is caught here).
        if facts and not matched:
            problems.append("%s: no unit is the translation of %s (its CRC-32 is in no image record)"
                            % (bios_dir, bios_image))
    if game_dispatch and not os.path.isfile(game_dispatch):
        problems.append("%s: no such game dispatch unit" % game_dispatch)
    elif game_dispatch:
        full = game_dispatch[:-len("_dispatch.c")] + "_full.c"
        if not os.path.isfile(full):
            problems.append("%s: no code unit %s" % (game_dispatch, full))
        else:
            problems += check_game(_read(full), _read(game_dispatch), unit=game_dispatch)
    return problems


def main(argv=None):
    ap = argparse.ArgumentParser(description="Check emitted translated units.")
    ap.add_argument("--bios-dir")
    ap.add_argument("--bios-image")
    ap.add_argument("--game-dispatch", action="append", default=[],
                    help="a game dispatch unit (repeatable)")
    a = ap.parse_args(argv)
    problems = check_tree(a.bios_dir, None, a.bios_image, None)
    for unit in a.game_dispatch:
        problems += check_tree(None, None, None, unit)
    for p in problems:
        print("tolvane: check: " + p)
    if not problems:
        print("tolvane: check: all tables consistent")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    sys.exit(main())
