"""Reading the boot executable from a disc image: ISO9660 over 2,048-byte
sectors (.iso) or raw 2,352-byte sectors (.bin, Mode 1 or Mode 2), a cue
sheet naming its first data track, and SYSTEM.CNF's BOOT line."""

import os
import re
import struct


class DiscError(Exception):
    """A disc that cannot be read; the message names the file."""


class _Sectors:
    def __init__(self, path):
        self.path = path
        size = os.path.getsize(path)
        self.fh = open(path, "rb")
        self.raw = False
        self.user = 0
        if size % 2352 == 0 and size >= 17 * 2352:
            self.fh.seek(16 * 2352)
            s = self.fh.read(2352)
            if s[:12] == b"\x00" + b"\xFF" * 10 + b"\x00":
                self.raw = True
                self.user = 24 if s[15] == 2 else 16
        if not self.raw and (size < 17 * 2048):
            raise DiscError("%s: too small for an ISO9660 volume (%d bytes)" % (path, size))

    def read(self, lba, count=1):
        out = bytearray()
        for k in range(count):
            if self.raw:
                self.fh.seek((lba + k) * 2352 + self.user)
            else:
                self.fh.seek((lba + k) * 2048)
            block = self.fh.read(2048)
            if len(block) != 2048:
                raise DiscError("%s: sector %d lies past the end of the image" % (self.path, lba + k))
            out += block
        return bytes(out)

    def close(self):
        self.fh.close()


def _cue_track(path):
    """The file of the first track of a cue sheet."""
    base = os.path.dirname(path)
    with open(path, encoding="utf-8", errors="replace") as fh:
        for line in fh:
            m = re.match(r'\s*FILE\s+"([^"]+)"', line) or re.match(r"\s*FILE\s+(\S+)", line)
            if m:
                f = m.group(1)
                return f if os.path.isabs(f) else os.path.join(base, f)
    raise DiscError("%s: cue sheet names no FILE" % path)


class Disc:
    def __init__(self, path):
        if not os.path.isfile(path):
            raise DiscError("%s: disc image not found" % path)
        self.path = path
        data_path = _cue_track(path) if path.lower().endswith(".cue") else path
        if not os.path.isfile(data_path):
            raise DiscError("%s: track file %s not found" % (path, data_path))
        self.sectors = _Sectors(data_path)
        pvd = self.sectors.read(16)
        if pvd[1:6] != b"CD001":
            raise DiscError("%s: not an ISO9660 image (no volume descriptor at sector 16)" % path)
        self.root = pvd[156:156 + 34]

    def close(self):
        self.sectors.close()

    def _entries(self, record):
        lba = struct.unpack_from("<I", record, 2)[0]
        size = struct.unpack_from("<I", record, 10)[0]
        data = self.sectors.read(lba, (size + 2047) // 2048)
        off = 0
        while off < size:
            n = data[off]
            if n == 0:
                off = (off // 2048 + 1) * 2048
                continue
            rec = data[off:off + n]
            if n < 34 or len(rec) < n or 33 + rec[32] > n:
                raise DiscError("%s: malformed ISO9660 directory record at LBA %d" % (self.path, lba))
            name_len = rec[32]
            name = rec[33:33 + name_len]
            if name not in (b"\x00", b"\x01"):
                text = name.decode("ascii", "replace").split(";")[0].rstrip(".")
                yield text.upper(), rec, bool(rec[25] & 2)
            off += n

    def find(self, components):
        record = self.root
        for k, comp in enumerate(components):
            want = comp.upper().split(";")[0]
            for name, rec, is_dir in self._entries(record):
                if name == want and is_dir == (k < len(components) - 1):
                    record = rec
                    break
            else:
                return None
        return record

    def read_file(self, components):
        rec = self.find(components)
        if rec is None:
            return None
        lba = struct.unpack_from("<I", rec, 2)[0]
        size = struct.unpack_from("<I", rec, 10)[0]
        return self.sectors.read(lba, (size + 2047) // 2048)[:size]


def boot_path(cnf_text):
    """The BOOT line's file as path components ("cdrom:\\A\\B.EXE;1")."""
    for line in cnf_text.splitlines():
        m = re.match(r"\s*BOOT\s*=\s*(\S+)", line, re.I)
        if m:
            value = m.group(1)
            value = re.sub(r"^cdrom0?:", "", value, flags=re.I)
            parts = [p for p in re.split(r"[\\/]", value) if p]
            if parts:
                parts[-1] = parts[-1].split(";")[0]
                return parts
    return None


def read_boot_executable(path):
    """(boot file name, its bytes) of a disc image. Raises DiscError naming
    the disc and the missing file."""
    disc = Disc(path)
    try:
        cnf = disc.read_file(["SYSTEM.CNF"])
        if cnf is None:
            raise DiscError("%s: SYSTEM.CNF not found on the disc" % path)
        parts = boot_path(cnf.decode("ascii", "replace"))
        if not parts:
            raise DiscError("%s: SYSTEM.CNF has no BOOT line" % path)
        data = disc.read_file(parts)
        if data is None:
            raise DiscError("%s: boot file %s named by SYSTEM.CNF is not on the disc" % (path, "\\".join(parts)))
        return parts[-1], data
    finally:
        disc.close()
