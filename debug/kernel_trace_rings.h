/* The guest-thread trace and the exception-restore trace: static rings of
 * 65,536 records each, zero at load. No recorder fills them; the freeze
 * report's producers and the kernel commands read them. C linkage. */
#ifndef PSX_DEBUG_KERNEL_TRACE_RINGS_H
#define PSX_DEBUG_KERNEL_TRACE_RINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define THREAD_TRACE_RECORDS 65536u
#define RESTORE_TRACE_RECORDS 65536u

typedef struct ThreadTraceEntry {
    uint64_t seq;
    uint32_t kind;
    uint32_t current_tcb, target_tcb, current_state, target_state, current_ptr, target_pc, func, store_pc, ra, sp;
    uint32_t a0, a1, a2, a3, s0, s1, s2, s3, sr, epc;
    uint32_t saved_a0, saved_a1, saved_a2, saved_a3, saved_s0, saved_s1, saved_s2, saved_s3;
    uint32_t saved_sp, saved_ra, saved_pc, saved_sr;
    uint32_t task_ptr, task_state, task_mode, task_submode, istat, imask, frame;
    uint8_t in_exc;
} ThreadTraceEntry;

/* kind: 1 restore_escape, 2 rfe_escape, 3 restore_resume, 4 rfe_resume. */
typedef struct RestoreTraceEntry {
    uint64_t seq;
    uint32_t kind;
    uint32_t jmp, target, cpu_pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, s0, s1, sr, epc, istat,
        imask, frame;
    uint8_t in_exc;
} RestoreTraceEntry;

extern ThreadTraceEntry s_thread_trace[THREAD_TRACE_RECORDS];
extern uint64_t s_thread_trace_seq;
extern RestoreTraceEntry s_restore_trace[RESTORE_TRACE_RECORDS];
extern uint64_t s_restore_trace_seq;

/* The thread-event kind's name ("unknown" for the unnamed ones). */
const char *thread_kind_name(unsigned kind);
const char *restore_kind_name(unsigned kind);

#ifdef __cplusplus
}
#endif

#endif
