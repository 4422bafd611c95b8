/* BIOS high-level emulation: six kernel event calls of the B0 table served
 * in the host instead of the translated BIOS, the skip of the BIOS boot
 * shell, and a ring of every A0, B0 and C0 kernel call.
 *
 * Everything goes through one hook that the dispatcher asks first for every
 * dispatch target. What it may do depends on two anchors of the active
 * image record (core/psx_tables.h): deliver_event_ret, the address an event
 * handler called by DeliverEvent returns to, and shell_entry_phys, the
 * physical entry of the boot shell; an image without an anchor keeps that
 * feature off. The start-up decision lives in core/bios_hle_plan.h.
 *
 * The kernel's event control blocks are read and written in guest memory
 * through the CPUState callbacks: the table's address is the word at
 * 0xA0000120, its size in bytes the word at 0xA0000124; 28 bytes a block
 * (+0 class, +4 status, +8 type, +12 mode, +16 handler). A handle is the
 * block index ORed with 0xF1000000; the calls take the index from the low
 * 16 bits of a0, unchecked, as the console's kernel does.
 *
 * DeliverEvent runs a mode-0x1000 block's handler as a nested guest call,
 * which an RFE escape or a guest thread switch can leave by longjmp: the
 * hook's frames keep plain C state only. */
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

/* The hook: 1 = served (v0 set, the dispatcher resumes at ra), 0 = the
 * translated BIOS runs the target. Records every A0h, B0h and C0h call. */
int bios_hle_dispatch(CPUState *cpu, uint32_t phys_target);

/* Call emulation on when asked for and the active image has
 * deliver_event_ret; boot skip on when asked for and it has
 * shell_entry_phys; the hook installed while either is on; the shell counts
 * as not skipped again. The backend activation calls it with (0, 0). */
void psx_bios_hle_configure(int call_hle, int boot_skip);

int psx_bios_hle_enabled(void);
int psx_bios_hle_boot_skip_enabled(void);
/* The boot skip is on and the game has not started: the host frame runs
 * unthrottled meanwhile. */
int psx_bios_hle_boot_turbo_active(void);
/* "HLE (LLE fallback)" while the call emulation is on, else
 * "LLE (recompiled BIOS)". */
const char *psx_bios_hle_backend_name(void);

/* ------------------------------------------------------------ the ring */

#define PSX_HLE_RING_SIZE 16384u

/* How a recorded call went. */
#define PSX_HLE_LEFT_TO_BIOS 0u   /* the translated BIOS ran it */
#define PSX_HLE_SERVED 1u         /* served in the host */
#define PSX_HLE_SHELL_SKIPPED 2u  /* the boot shell returned at once */

/* One kernel call (or a run of identical ones). */
typedef struct PsxHleRingRecord {
    uint64_t seq;
    uint64_t first_cycle;
    uint64_t last_cycle;   /* of the latest repeat */
    uint32_t target;       /* 0xA0, 0xB0, 0xC0 or the shell entry (physical) */
    uint32_t function;     /* t1; 0 for a shell skip */
    uint32_t a0, a1, a2, a3;
    uint32_t ra;
    uint32_t result;       /* v0 of a served call, else 0 */
    uint32_t repeat;       /* identical calls folded into this record */
    uint32_t thread;       /* the current thread control block, 0 when unknown */
    uint8_t outcome;       /* PSX_HLE_* */
    uint8_t in_exception;  /* made while an exception handler ran */
} PsxHleRingRecord;

/* Records written so far. */
uint64_t psx_hle_ring_seq(void);
/* The record of a sequence number; null when it is not written yet or more
 * than PSX_HLE_RING_SIZE behind. */
const PsxHleRingRecord *psx_hle_ring_entry(uint64_t seq);

#ifdef __cplusplus
}
#endif

#endif
