/* The MIPS interpreter and the mixed dispatch of game code: what the clock
 * and the last-run report use of them. */
#ifndef PSX_CORE_DIRTY_RAM_INTERP_H
#define PSX_CORE_DIRTY_RAM_INTERP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Drops the interpreter's pending delayed load (after a state restore). */
void dirty_ram_ld_delay_discard(void);
/* Re-bases the interpreter's interrupt-poll bookkeeping after a restore. */
void dirty_ram_irq_ambient_resync_after_restore(void);

/* The interpreter's record of the last unsupported instruction. */
extern uint32_t g_dirty_ram_last_unsupported_pc;
extern uint32_t g_dirty_ram_last_unsupported_insn;
extern const char *g_dirty_ram_last_unsupported_reason; /* null when unset */
extern uint32_t g_dirty_ram_last_unsupported_entry;
extern uint32_t g_dirty_ram_last_unsupported_entry_ra;
extern uint32_t g_dirty_ram_last_unsupported_entry_sp;
extern uint32_t g_dirty_ram_last_unsupported_insns;
extern uint64_t g_dirty_ram_unsupported_midblock;

/* The re-entry section (with its own key and trailing ",\n") and the
 * cross-probe (a bare JSON value); each returns its length, 0 or less when
 * there is nothing to report. */
int dirty_ram_re954_json(char *buffer, int size);
int dirty_ram_xprobe_json(char *buffer, int size);

/* The one-record block log and its count. */
typedef struct DirtyRamBlockLogRecord {
    uint64_t seq;
    uint32_t target, ra, a0, a1, a2, a3, t0, t1, t2, sp, frame;
} DirtyRamBlockLogRecord;
extern uint64_t g_dirty_ram_block_log_seq;
extern DirtyRamBlockLogRecord g_dirty_ram_block_log;

#ifdef __cplusplus
}
#endif

#endif
