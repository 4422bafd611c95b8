// Kernel patch ranges: the patched-range-aware kernel comparison.
#include "core/kernel_patch_ranges.h"

#include <cstring>

#include "core/psx_bios_backend.h"

namespace {

// RAM [from, to) against the ROM bytes it was copied from.
bool stretch_equal(const uint8_t *ram, const uint8_t *rom, uint32_t window_lo, uint32_t rom_off, uint32_t from,
                   uint32_t to) {
    if (from >= to) return true;
    // RAM is indexed by the address itself, ROM is rebased: with window_lo 0x500 and rom_off
    // 0x10000, address 0x520 is compared with ROM byte 0x10020.
    return std::memcmp(ram + from, rom + rom_off + (from - window_lo), to - from) == 0;
}

}  // namespace

extern "C" {

int psx_kernel_patch_cmp(const PsxKernelPatchRange *ranges, uint32_t count, const uint8_t *ram, const uint8_t *rom,
                         uint32_t window_lo, uint32_t rom_off, uint32_t lo, uint32_t hi, uint64_t *skips) {
    uint32_t cursor = lo;
    for (uint32_t i = 0; ranges && i < count && cursor < hi; ++i) {
        const PsxKernelPatchRange &r = ranges[i];
        // Ranges wholly behind the cursor are passed over without counting in *skips.
        if (r.hi <= cursor) continue;
        // Stopping here relies on the sort order: later ranges start no lower.
        if (r.lo >= hi) break;
        if (cursor < r.lo && !stretch_equal(ram, rom, window_lo, rom_off, cursor, r.lo)) return 1;
        if (skips) ++*skips;
        // Clamped to hi: for [0x100, 0x200) and a range [0x1F0, 0x210), the cursor ends at 0x200
        // and the final stretch is empty, hence equal.
        cursor = r.hi < hi ? r.hi : hi;
    }
    return stretch_equal(ram, rom, window_lo, rom_off, cursor, hi) ? 0 : 1;
}

int psx_kernel_patch_ends_at(const PsxKernelPatchRange *ranges, uint32_t count, uint32_t pc) {
    for (uint32_t i = 0; ranges && i < count; ++i) {
        // hi is exclusive, so a match means pc is the first address after the range.
        if (ranges[i].hi == pc) return 1;
    }
    return 0;
}

int psx_kernel_patch_range_ends_at(uint32_t pc) {
    return psx_kernel_patch_ends_at(psx_bios_kernel_patch_ranges, psx_bios_kernel_patch_range_count, pc);
}

}  // extern "C"
