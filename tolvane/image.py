"""Guest memory images: the code regions a translation unit is made from.

A Region is a stretch of guest code with the bytes it is made from, the
guest segment it runs in (KSEG1 for ROM code, KSEG0 for RAM code) and the
rules for naming its functions, keying its dispatch rows and forming the
resume addresses of its resume entries:

- "rom": BIOS ROM code run in place; keys and names by its physical address.
- "kernel": the RAM kernel copied from ROM; keys and names by its physical
  RAM address, resume addresses by the KSEG1 address of the ROM bytes.
- "shell": code copied from ROM to RAM but keyed by its ROM address.
- "game": the boot executable's text in RAM.
"""

import struct

PHYS = 0x1FFFFFFF
ROM_PHYS = 0x1FC00000
ROM_SIZE = 0x80000
KSEG0 = 0x80000000
KSEG1 = 0xA0000000


def phys(addr):
    return addr & PHYS


class Region:
    def __init__(self, kind, exec_lo, exec_hi, data, data_off, rom_src=None, seg=KSEG0, name=None):
        self.kind = kind
        self.name = name or kind
        self.exec_lo = phys(exec_lo)      # physical range the code runs at
        self.exec_hi = exec_hi & PHYS if exec_hi else exec_hi
        self.data = data                 # bytes the code is read from
        self.data_off = data_off         # offset in data of exec_lo
        self.rom_src = rom_src           # physical ROM address of exec_lo (copied code)
        self.seg = seg                   # segment base the code runs in
        self.patches = {}                # physical exec address -> replacement word
        self.ws_sites = None             # the game's widescreen cull sites (config.WidescreenSites)

    # --- addresses -------------------------------------------------------
    def contains(self, addr):
        p = phys(addr)
        return self.exec_lo <= p < self.exec_hi

    def exec_addr(self, addr):
        """The guest address the code at addr runs at (in this region's segment)."""
        return self.seg | phys(addr)

    def word(self, addr):
        """The instruction word at a guest address, or None outside."""
        p = phys(addr)
        if not (self.exec_lo <= p < self.exec_hi) or p & 3:
            return None
        if p in self.patches:
            return self.patches[p]
        off = self.data_off + (p - self.exec_lo)
        if off < 0 or off + 4 > len(self.data):
            return None
        return struct.unpack_from("<I", self.data, off)[0]

    def raw_word(self, addr):
        p = phys(addr)
        off = self.data_off + (p - self.exec_lo)
        return struct.unpack_from("<I", self.data, off)[0]

    def rom_phys(self, addr):
        """Physical ROM address of the bytes at addr (ROM and copied code)."""
        if self.kind == "rom":
            return phys(addr)
        if self.rom_src is not None:
            return self.rom_src + (phys(addr) - self.exec_lo)
        return None

    def key(self, addr):
        """Dispatch key of an entry at addr."""
        if self.kind == "shell":
            return self.rom_phys(addr)
        return phys(addr)

    def resume_addr(self, addr):
        """The address a resume entry stores into pc (and its name carries)."""
        if self.kind in ("kernel", "shell"):
            return KSEG1 | self.rom_phys(addr)
        return self.exec_addr(addr)

    def func_name(self, prefix, addr):
        if self.kind == "game":
            return "func_%08X" % (KSEG0 | phys(addr))
        return "%s_func_%08X" % (prefix, self.key(addr))

    def cached(self):
        return self.seg < KSEG1

    def load_delay(self, addr):
        """The interpreter models the load delay slot only for code in the
        BIOS ROM and in the low 64 KiB of RAM; translated code follows it."""
        p = phys(addr)
        return (ROM_PHYS <= p < ROM_PHYS + ROM_SIZE) or p < 0x10000


class Image:
    """The regions of one translation unit, looked up by physical address."""

    def __init__(self, regions):
        self.regions = list(regions)

    def region_of(self, addr):
        p = phys(addr)
        for r in self.regions:
            if r.exec_lo <= p < r.exec_hi:
                return r
        return None

    def word(self, addr):
        r = self.region_of(addr)
        return r.word(addr) if r else None
