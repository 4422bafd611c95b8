/* Lockstep record and replay (core/psx_lockstep.cpp): the guest loads and
 * stores of a stretch of code run one way are recorded, then the same
 * stretch runs in the interpreter against the recording, to find where
 * translated or native overlay code and the interpreter part ways.
 *
 * The access trace holds 65,536 records {kind 0 read / 1 write, width in
 * bytes, address, value}. g_ls_mode (core/psx_runtime.h) is 0 off, 1 record,
 * 2 replay; g_ls_replay_active is 1 during a replay (the interpreter then
 * charges no cycles, skips the instruction cache and runs callees in
 * place; under the shadow runner's cycle and cache replay it charges and
 * fetches as it does live). The bus calls the hooks: in record mode outside exception
 * handlers, while g_ls_suppress_record is 0 and no DMA moves data; in
 * replay mode every guest access, which then never reaches the bus.
 *
 * Three users: the overlay loader's shadow check (record a native run,
 * replay it through the interpreter), the per-block check at the leaders
 * of translated blocks and the per-function check around translated game
 * calls made from the interpreter or the mixed dispatch; the debug server
 * arms the last two. Their divergence records are kept until the process
 * ends: once found, the checks stop. */
#ifndef PSX_CORE_PSX_LOCKSTEP_H
#define PSX_CORE_PSX_LOCKSTEP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define LS_TRACE_RECORDS 65536u
/* Trace records a divergence record keeps around the diverging one. */
#define LS_DIVERGE_TRACE 48u

/* Recording is suspended while above 0 (the interrupt checks raise it). */
extern int g_ls_suppress_record;
/* While set, the per-block check records nothing. */
extern int g_ls_dirty_observe;

/* ------------------------------------------------------------ bus hooks */

/* Record mode: the read is recorded and value handed back. Replay mode:
 * the next record, when it is a read of this width and address, is
 * consumed and its value answered; past the end the trace is exhausted and
 * 0 is answered; any other record is a mismatch (kind 1) and answers 0. */
uint32_t ls_read_hook(uint32_t address, int width, uint32_t value);
/* Record mode: the write is recorded. Replay mode: a write of this width
 * and address is consumed (a different value is mismatch kind 3); any
 * other record is mismatch kind 2; past the end the trace is exhausted. */
void ls_write_hook(uint32_t address, int width, uint32_t value);

/* The first replay mismatch (kind 1 read address, 2 write address, 3 write
 * value; pc the replaying interpreter was at; expected what the replay
 * asked, actual what was recorded). */
#define LS_MISMATCH_READ_ADDR 1
#define LS_MISMATCH_WRITE_ADDR 2
#define LS_MISMATCH_WRITE_VALUE 3

/* ------------------------------------------------------- the shadow check */

/* 1: recording started (an empty trace, record mode); 0 refused while a
 * shadow owner, a lockstep mode, a replay, a per-function check or a
 * per-block recording is active. */
int ls_shadow_record_begin(void);
/* The shadow recording's end (its owner only, else 0): the record count,
 * whether an exception was entered meanwhile; 1 when the trace can be
 * replayed (no overflow, nothing unreplayable). */
int ls_shadow_record_end(uint32_t *count, int *saw_exception);
/* A store the trace cannot hold (cache isolation) during the shadow
 * recording. */
void ls_shadow_record_unreplayable(void);
/* 1: replay started (the trace rewound, replay mode); 0 refused while an
 * owner, a mode or a replay is active, or when the trace overflowed or
 * cannot be replayed. */
int ls_shadow_replay_begin(void);
/* The replay's end (its owner only, else 0): the position reached and the
 * first mismatch (kind 0 when none); 1 when it matched and consumed the
 * whole trace. Null outputs are skipped. */
int ls_shadow_replay_end(uint32_t *position, uint32_t *kind, uint32_t *pc, uint32_t *address, uint32_t *expected,
                         uint32_t *actual);
/* Mode, replay, owner and the exception note cleared. */
void ls_shadow_abort(void);

/* Every exception entry: a running per-function check has seen an
 * interrupt, a shadow recording an exception. */
void ls_note_exception_entry(void);

void ls_suppress_begin(void);
void ls_suppress_end(void); /* never below 0 */

/* --------------------------------------------- per-function and per-block */

/* Around every translated game call made from the interpreter or the mixed
 * dispatch (ran: the call ran translated code). */
void ls_func_enter(uint32_t target, CPUState *cpu);
void ls_func_exit(uint32_t target, CPUState *cpu, int ran);
/* At the leader of a translated block (nothing calls it in this build):
 * the previous block is replayed and checked, this one recorded; while a
 * per-function check is active, its recording starts at the first leader. */
void ls_at_leader(uint32_t block_pc, CPUState *cpu);

/* Debug-server controls: frame windows [lo, hi] (hi 0: off) and
 * record-only flags of the per-block and per-function checks. */
void ls_set_window(uint32_t lo, uint32_t hi);
void ls_set_record_only(int flag);
void ls_func_set_window(uint32_t lo, uint32_t hi);
void ls_func_set_record_only(int flag);

/* The divergence records as JSON objects with their trace records; each
 * returns the length written (the text always ends with a 0 inside size). */
int ls_get_diverge_json(char *buffer, int size);
int ls_get_func_json(char *buffer, int size);

/* Everything back to its start state (the tests'; the program never calls
 * it). */
void ls_reset(void);

#ifdef __cplusplus
}
#endif

#endif
