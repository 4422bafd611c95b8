/* BIOS high-level emulation: the dispatcher's per-target hook and its
 * configuration. */
#ifndef PSX_CORE_BIOS_HLE_H
#define PSX_CORE_BIOS_HLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Asked first for every dispatch target (physical address): non-zero when
 * the high-level layer served the call (the dispatcher resumes at ra).
 * Null while neither the call emulation nor the boot skip is on. */
typedef int (*PsxBiosHleHook)(CPUState *cpu, uint32_t phys_target);
extern PsxBiosHleHook g_psx_bios_hle_hook;

/* Turns the call emulation and the boot skip on or off for the active
 * image; the backend activation calls it with (0, 0). */
void psx_bios_hle_configure(int call_hle, int boot_skip);

#ifdef __cplusplus
}
#endif

#endif
