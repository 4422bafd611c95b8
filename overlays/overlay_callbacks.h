/* The runtime's side of the overlay callback table (core/psx_overlay_abi.h):
 * the one static table handed to overlay shards and BIOS backend modules,
 * the entries of it that live here, and the runtime's out-of-line copies of
 * the header's inline helpers that the table points at (translated units
 * built into the program keep the inline ones; one name cannot be both).
 * Main thread, inside guest execution, except where noted. */
#ifndef PSX_OVERLAYS_OVERLAY_CALLBACKS_H
#define PSX_OVERLAYS_OVERLAY_CALLBACKS_H

#include <stdint.h>

#include "core/psx_overlay_abi.h"
#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills every slot (always the same values) and answers the table, which
 * lives for the whole run. Usable before the loader starts and from the
 * start-up worker thread, which is joined before guest code runs. */
const PsxOverlayCallbacks *overlay_loader_callbacks(void);

/* Slot 0: a guest call out of native code, run through the dispatcher as
 * translated code entered from an overlay, with the boundary probe's notes
 * before and after. */
void overlay_dispatch_call_probed(CPUState *cpu, uint32_t target, uint32_t return_address);

/* Slot 16: native code cannot serve the entry it was called for. Counts
 * the report, keeps owner and pc, sets g_native_bad_entry (the native
 * dispatch reads and clears it, and lets the interpreter run the entry). */
extern int g_native_bad_entry;
void psx_native_bad_entry(CPUState *cpu, int32_t owner, uint32_t pc);
/* The last report's owner and pc and the reports so far; null outputs are
 * skipped. */
void overlay_loader_bad_entry_stats(int32_t *out_owner, int32_t *out_pc, uint64_t *out_count);

/* Slot 3: psx_advance_cycles of core/psx_runtime.h. The open batch is taken
 * into n; when that 32-bit sum overflows the batch goes onto the clock
 * alone first. Lockstep replay and conservative stepping take the slow
 * path; otherwise n goes onto the clock and the devices are serviced when
 * due (not inside a device service). */
void psx_advance_cycles_out_of_line(uint32_t n);

/* Slots 22 to 27: the header's multiply/divide and GTE timing helpers. */
void psx_muldiv_set_out_of_line(CPUState *cpu, uint32_t latency);
void psx_muldiv_stall_out_of_line(CPUState *cpu);
uint32_t psx_mult_latency_s_out_of_line(uint32_t x);
uint32_t psx_mult_latency_u_out_of_line(uint32_t x);
void psx_gte_stall_out_of_line(CPUState *cpu);
void psx_gte_read_out_of_line(CPUState *cpu, uint32_t rt);

#ifdef __cplusplus
}
#endif

#endif
