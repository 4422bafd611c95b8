/* Kernel patch ranges: RAM-kernel byte ranges that translated code guards
 * at run time instead of comparing, and the comparison of a RAM-kernel
 * stretch with the ROM it was copied from that skips them. */
#ifndef PSX_CORE_KERNEL_PATCH_RANGES_H
#define PSX_CORE_KERNEL_PATCH_RANGES_H

#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when RAM [lo, hi) equals the ROM outside the (sorted) patch ranges, 1
 * otherwise. RAM address x is compared with ROM offset rom_off + (x -
 * window_lo); every range skipped adds 1 to *skips (may be null). */
int psx_kernel_patch_cmp(const PsxKernelPatchRange *ranges, uint32_t count, const uint8_t *ram, const uint8_t *rom,
                         uint32_t window_lo, uint32_t rom_off, uint32_t lo, uint32_t hi, uint64_t *skips);

/* 1 when some range of the table ends (its hi) exactly at pc. */
int psx_kernel_patch_ends_at(const PsxKernelPatchRange *ranges, uint32_t count, uint32_t pc);
/* The same over the active backend's table. */
int psx_kernel_patch_range_ends_at(uint32_t pc);

#ifdef __cplusplus
}
#endif

#endif
