/* Command handlers of the debug server's RAM-interpreter and guest-kernel
 * families, for the command table (debug/debug_commands.cpp): the
 * interpreter's statistics, its one-record logs and their file dumps,
 * segment misses and kernel bless (debug/dirty_ram_commands.cpp); the
 * dirty break and the instruction-log freeze (debug/dirty_break.cpp); the
 * BIOS image, the BIOS-call ring, the high-level BIOS layer's ring, the
 * guest TTY and the vsync-query switches (debug/bios_commands.cpp); the
 * kernel's event blocks (debug/evcb_commands.cpp); the thread, register-save
 * and restore traces and the core's thread, stack-region and fixed-word
 * rings (debug/guest_thread_commands.cpp). Each takes the request's id and
 * line. C linkage. */
#ifndef PSX_DEBUG_KERNEL_COMMANDS_H
#define PSX_DEBUG_KERNEL_COMMANDS_H

#include <stddef.h>
#include <stdint.h>

#include "debug/debug_stores.h"
#include "debug/kernel_trace_rings.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* The dirty break at a dispatch target: the cycle watch's step first; then,
 * armed and lo <= target < hi (unmasked), the break counts a hit, disarms
 * itself, captures target, ra, a0-a3, sp (0 for a null cpu) and the frame,
 * and answers 1. Else 0. */
int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState *cpu);

/* The BIOS-call ring and its per-pair count table (nothing records into
 * them in this build). */
#define DEBUG_BIOSCALL_RECORDS 65536u
#define DEBUG_BIOSCALL_PAIRS 2048u
typedef struct BiosCallRecord {
    uint64_t seq;
    uint32_t table, index, func, a0, a1, a2, a3, ra, current_func, frame;
    uint8_t in_exc;
} BiosCallRecord;
typedef struct BiosCallCount {
    uint32_t table, index;
    uint64_t count; /* 0: free */
} BiosCallCount;
extern BiosCallRecord s_bioscall_ring[DEBUG_BIOSCALL_RECORDS];
extern uint64_t s_bioscall_seq;
extern BiosCallCount s_bioscall_unique[DEBUG_BIOSCALL_PAIRS];
extern uint32_t s_bioscall_unique_count;
/* Appends one call and counts its (table, index) pair; a full table drops
 * a new pair (the ring record stays). */
void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra);

/* The register-save trace (nothing records into it in this build). */
#define DEBUG_SREG_TRACE_RECORDS 262144u
typedef struct SregTraceEntry {
    uint64_t seq;
    uint32_t tcb, func, ra, sp, s0, s1, s2, s3, s4, s5, s6, s7, prev_s0, prev_s1, prev_s2, prev_s3;
    uint32_t a0, a1, a2, a3, stk10, stk14, stk18, stk1c, stk20, stk28, stk40;
    uint32_t task_ptr, task_state, task_mode, task_submode, frame;
    uint8_t reason;
} SregTraceEntry;
extern SregTraceEntry s_sreg_trace[DEBUG_SREG_TRACE_RECORDS];
extern uint64_t s_sreg_trace_seq;

/* One thread-trace entry as JSON at buf + pos (a comma first unless
 * first); the new position. */
size_t append_thread_entry(char *buf, size_t pos, size_t size, const ThreadTraceEntry *e, int first);
/* One event-block snapshot appended to the running reply, line by line. */
void emit_evcb_snapshot_json(const EvcbSnapshot *s);

void cmd_dirty_ram_stats(int id, const char *request);
void cmd_dirty_ram_unsupported(int id, const char *request);
void cmd_dirty_block_log(int id, const char *request);
void cmd_dirty_flow_log(int id, const char *request);
void cmd_dirty_insn_log(int id, const char *request);
void cmd_dirty_insn_dump_file(int id, const char *request);
void cmd_dirty_block_dump_file(int id, const char *request);
void cmd_segment_misses(int id, const char *request);
void cmd_kernel_bless(int id, const char *request);

void cmd_dirty_break_range(int id, const char *request);
void cmd_dirty_break_clear(int id, const char *request);
void cmd_dirty_break_state(int id, const char *request);
void cmd_dirty_insn_gate(int id, const char *request);
void cmd_insn_freeze(int id, const char *request);
void cmd_insn_freeze_status(int id, const char *request);
void cmd_insn_freeze_target(int id, const char *request);
void cmd_insn_freeze_snapshot(int id, const char *request);

void cmd_bios_info(int id, const char *request);
void cmd_bioscall_dump(int id, const char *request);
void cmd_hle_dump(int id, const char *request);
void cmd_guest_tty_dump(int id, const char *request);
void cmd_vsync_query_hle(int id, const char *request);

void cmd_evcb_snapshot(int id, const char *request);
void cmd_evcb_walk_dump(int id, const char *request);
void cmd_evcb_walk_stats(int id, const char *request);

void cmd_thread_trace(int id, const char *request);
void cmd_thread_trace_clear(int id, const char *request);
void cmd_thread_ctx_ring(int id, const char *request);
void cmd_sreg_trace_dump(int id, const char *request);
void cmd_sreg_trace_find(int id, const char *request);
void cmd_sreg_trace_stats(int id, const char *request);
void cmd_sreg_trace_clear(int id, const char *request);
void cmd_restore_trace(int id, const char *request);
void cmd_restore_trace_window(int id, const char *request);
void cmd_restore_trace_clear(int id, const char *request);
void cmd_sp_ring(int id, const char *request);
void cmd_d44_ring(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
