// The hand-written translated units of the core-memory tests: a small BIOS
// image ("TB") with its dispatcher parameters, two backends over it (one
// retail-like with the SCPH-1001 CRC, one bundled), and a game unit in this
// game's text window. Every translated function follows the body protocol
// and appends its guest address to tb_log.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Dispatcher parameters of the test image. */
#define TB_KERNEL_KEY_LO 0x500u
#define TB_KERNEL_KEY_HI 0x600u
#define TB_KERNEL_ROM_LO 0x1FC10000u
#define TB_KERNEL_ROM_HI 0x1FC10100u
#define TB_KBLESS_ROM_OFF 0x10000u
#define TB_SHELL_LO 0x30000u
#define TB_SHELL_HI 0x30100u
#define TB_SHELL_ROM 0x1FC18000u

/* Entries whose behaviour the tests use (guest addresses). */
#define TB_RESUME_KEY 0x520u           /* resume point of the kernel function at 0x500 */
#define TB_RETURN_TO_RA 0x1FC01000u    /* marks v0 = 0x1000, two instructions, returns to ra */
#define TB_STACK_DOWN 0x1FC02000u      /* sp -= 0x100, returns to ra */
#define TB_STACK_UP 0x1FC02100u        /* sp += 0x100, returns to ra */
#define TB_WILD_STOP 0x1FC03000u       /* sp -= 0x100, ra = 0xBFC03100, stops with pc = 0 */
#define TB_WILD_RECOVER 0x1FC03100u    /* sp += 0x100, ra = pc = tb_return_pc */
#define TB_TO_SCRATCHPAD 0x1FC04000u   /* sp = 0x1F8003F0, returns to ra */
#define TB_NESTED_CALL 0x1FC05000u     /* a host call to TB_WILD_STOP from inside; restores sp and ra,
                                          then continues at the pc the call left */

#define TB_LOG_MAX 64
extern uint32_t tb_log[TB_LOG_MAX];
extern int tb_log_count;
extern uint32_t tb_return_pc;          /* where TB_WILD_RECOVER returns */
extern int tb_bail_seen_by_nested;     /* g_psx_call_bail right after the nested call */
extern uint32_t tb_pc_after_nested;    /* cpu->pc right after the nested call */
void tb_log_reset(void);

extern const PsxBiosImage tb_retail_image;
extern const PsxBiosImage tb_open_image;
extern const PsxBiosBackend TB_retail_backend;   /* CRC 0x37157331, needs the player's dump */
extern const PsxBiosBackend TB_open_backend;     /* bundled */
extern const PsxBiosBackend TB_imageless_backend;
extern const PsxKernelBody tb_kernel_bodies[3];
extern const PsxKernelPatchRange tb_patch_ranges[1];
extern const PsxDispatcherParams tb_params;

/* The game unit: four entries in the window 0x80180834.. */
#define TG_FIRST 0x80180834u     /* function entry, range [0x80180834, +0x40) */
#define TG_RESUME 0x80180844u    /* a resume point of the first function */
#define TG_SECOND 0x80180900u    /* two ranges: [0x80180900, +0x10) and [0x80180A00, +0x10) */
#define TG_NO_RANGES 0x80180B00u /* an entry with no code range: never runs translated */
extern uint32_t tg_last_resume_key; /* the pc a game function was entered with */

#ifdef __cplusplus
}
#endif
