/* The debug server's trace stores and armed state: the records the command
 * families read and the rings start-up allocates zero-filled (absent until
 * then), the probe, cycle-watch, filter and range settings start-up arms
 * from the environment, the watchpoints and snapshot slots. Data only: the
 * commands that read and change them live with their families. All C
 * linkage; the emulation thread owns everything here. */
#ifndef PSX_DEBUG_DEBUG_STORES_H
#define PSX_DEBUG_DEBUG_STORES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------ frame history */

#define DEBUG_FRAME_HISTORY 36000u
#define DEBUG_SNAPSHOT_SLOTS 4
typedef struct DebugFrameRecord {
    uint32_t frame;
    int32_t verify;     /* -1: no verification result */
    int32_t diff_count; /* 0 */
    uint32_t gpr[32];
    uint32_t hi, lo, sr, cause, epc;
    uint32_t i_stat, i_mask;
    uint16_t disp_x, disp_y, disp_w, disp_h;
    uint8_t disp_disabled;
    uint16_t pad_buttons, sio_stat, sio_ctrl;
    uint32_t dispatch_count;
    uint64_t total_dispatches;
    uint8_t reserved[32];
    char last_func[14];
    uint32_t snapshot_addr[DEBUG_SNAPSHOT_SLOTS];
    uint8_t snapshot_data[DEBUG_SNAPSHOT_SLOTS][128];
} DebugFrameRecord;
extern DebugFrameRecord *s_frame_history;
extern uint64_t s_history_count;
extern uint32_t s_snapshot_addrs[DEBUG_SNAPSHOT_SLOTS];
extern int s_snapshot_active[DEBUG_SNAPSHOT_SLOTS];

/* Frame-read capture (the read-watch hook fills it). */
#define DEBUG_REC_RECORDS 400000u
typedef struct DebugRecRecord {
    uint8_t kind; /* 0 ramw, 1 spw, 2 mmiow, 3 mmior, 4 ramr */
    uint32_t addr, val, pc, ra;
    uint64_t cyc;
} DebugRecRecord;
extern int64_t s_rec_frame; /* -1: off */
extern uint32_t s_rec_count, s_rec_overflow;

/* ------------------------------------------------ write and MMIO traces */

typedef struct DebugTraceRange {
    uint32_t lo, hi; /* physical, lo <= address < hi */
} DebugTraceRange;

typedef struct DebugWatchSlot {
    uint32_t address; /* as requested, not masked */
    uint8_t last;
    int active;
} DebugWatchSlot;
#define DEBUG_WATCHPOINTS 8
extern DebugWatchSlot s_watchpoints[DEBUG_WATCHPOINTS];

typedef struct DebugWtraceRecord {
    uint64_t seq;
    uint32_t addr, old_value, new_value;
    uint32_t ra, func, pc, cpu_pc, sp;
    uint32_t v0, v1, a0, a1, a2, a3, t0, t1, s0, s1, s2, s3, s4, s5;
    uint32_t frame;
    uint8_t w;
    int8_t dma_ch;
} DebugWtraceRecord;
typedef struct DebugWtraceAllRecord {
    uint64_t seq;
    uint32_t addr, new_value, pc, ra, frame;
    uint8_t w;
} DebugWtraceAllRecord;
typedef struct DebugWtraceTransRecord {
    uint64_t seq;
    uint32_t addr, old_value, new_value, pc, func, ra, sp, s0, s1, s2, s3, stk20, stk40, frame;
    uint8_t w;
} DebugWtraceTransRecord;
typedef struct DebugMmioTraceRecord {
    uint64_t seq;
    uint32_t addr, val, func, pc, cpu_pc, ra, sp, a0, a1, a2, a3, sr, epc, i_stat, i_mask, frame;
    uint8_t w;
} DebugMmioTraceRecord;

#define DEBUG_WTRACE_RECORDS 262144u
#define DEBUG_WTRACE_BOOT_RECORDS 262144u
#define DEBUG_WTRACE_ALL_RECORDS 4194304u
#define DEBUG_WTRACE_TRANS_RECORDS 1048576u
#define DEBUG_MMIO_TRACE_RECORDS 262144u
#define DEBUG_MMIO_RTRACE_RECORDS 262144u
#define DEBUG_WTRACE_RANGES 64
#define DEBUG_MMIO_RTRACE_RANGES 8
#define DEBUG_WTRACE_ENV_MAX 8
#define DEBUG_WTRACE_ENV_ERROR 96

extern DebugWtraceRecord *s_wtrace;
extern uint64_t s_wtrace_seq;
extern uint32_t s_wtrace_head;
extern DebugWtraceRecord *s_wtrace_boot;
extern uint64_t s_wtrace_boot_total;
extern uint32_t s_wtrace_boot_count;
extern DebugWtraceAllRecord *s_wtrace_all;
extern uint64_t s_wtrace_all_seq;
extern uint32_t s_wtrace_all_head;
extern DebugWtraceTransRecord *s_wtrace_trans;
extern uint64_t s_wtrace_trans_seq;
extern DebugMmioTraceRecord *s_mmio_trace;
extern uint64_t s_mmio_trace_seq;
extern uint32_t s_mmio_trace_head;
extern DebugMmioTraceRecord *s_mmio_rtrace;
extern uint64_t s_mmio_rtrace_seq;
extern uint32_t s_mmio_rtrace_head;

extern DebugTraceRange s_wtrace_ranges[DEBUG_WTRACE_RANGES];
extern int s_wtrace_range_count;
extern DebugTraceRange s_mmio_rtrace_ranges[DEBUG_MMIO_RTRACE_RANGES];
extern int s_mmio_rtrace_range_count;
extern int s_wtrace_boot_range_count, s_wtrace_trans_range_count, s_wtrace_env_ranges;
extern char s_wtrace_env_error[DEBUG_WTRACE_ENV_ERROR];

/* RAM read watch window (the flag is g_ram_read_watch_active). */
extern uint32_t s_rwatch_lo, s_rwatch_hi;

/* ------------------------------------------------ function and GP1 traces */

#define DEBUG_FN_RECORDS 262144u
#define DEBUG_CALL_FOCUS_RECORDS 1048576u
typedef struct DebugFnEntryRecord {
    uint64_t seq, exit_seq;
    uint32_t func, ra, a0, a1, a2, a3, t1, s0, s1, s2, s3, depth, frame;
} DebugFnEntryRecord;
typedef struct DebugFnExitRecord {
    uint64_t seq, entry_seq;
    uint32_t func, v0, v1, depth, frame;
} DebugFnExitRecord;
typedef struct DebugCallFocusRecord {
    uint64_t seq;
    uint32_t func, ra, pc, frame, sp, v0, v1, a0, a1, a2, a3, t0, t1, s0, s1, s2, s3;
    uint32_t stk10, stk14, stk18, stk20, stk40;
    uint32_t obj, obj10, obj14, obj18, obj30;
    uint32_t obj30_0, obj30_1, obj34, obj35, obj36, obj37, obj38;
    uint32_t obj3c, obj40;
    uint32_t obj44, obj45, obj46, obj49, obj4a, obj50, obje0, obje3, obje4, obje5, obje6, obje8, obje9, objea;
} DebugCallFocusRecord;
extern DebugFnEntryRecord *s_fn_entry;
extern uint64_t s_fn_entry_seq;
extern DebugFnExitRecord *s_fn_exit;
extern uint64_t s_fn_exit_seq;
extern DebugCallFocusRecord *s_call_focus;
extern uint64_t s_call_focus_seq;
extern uint32_t s_fn_stack_top;
extern uint64_t s_fn_unmatched_returns, s_fn_stack_overflows, s_fn_tail_calls;
extern uint64_t s_fn_direct_seen, s_fn_direct_no_cpu, s_fn_direct_filtered;
extern uint32_t s_fn_trace_filter_lo, s_fn_trace_filter_hi;
extern int s_fn_trace_active;

#define DEBUG_GP1_RECORDS 524288u
typedef struct DebugGp1Record {
    uint64_t seq;
    uint32_t val, func, pc, cpu_pc, ra, sp, a0, a1, sr, epc, frame;
} DebugGp1Record;
extern DebugGp1Record *s_gp1_trace;
extern uint64_t s_gp1_trace_seq;
extern uint32_t s_gp1_trace_head;

/* ------------------------------------------------ kernel event blocks */

#define DEBUG_EVCB_RECORDS 4096u
typedef struct EvcbSnapshot {
    uint64_t seq, fn_entry_seq;
    uint32_t is_exit, evcb_base, evcb_total_bytes, entry_count;
    uint32_t a0, a1, v0, counter_7514, flag_755A, flag_75C0, frame;
    uint32_t entries[32][7];
} EvcbSnapshot;
extern EvcbSnapshot *s_evcb_ring;
extern uint64_t s_evcb_ring_seq, s_evcb_ring_entry_count, s_evcb_ring_exit_count, s_evcb_unwound_count;
extern int s_evcb_pending_active;

/* ------------------------------------------------ code probes */

#define DEBUG_PC_PROBES 16
#define DEBUG_PC_PROBE_SAMPLES 64
typedef struct DebugPcProbeSlot {
    uint32_t pc; /* physical */
    uint64_t count;
    uint32_t last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index, last_frame;
    uint32_t t0_zero, t0_nonzero;
} DebugPcProbeSlot;
typedef struct DebugPcProbeSample {
    uint32_t pc, frame, t0, fp, v0, mode, depth, ot_base, ot_index;
} DebugPcProbeSample;
extern DebugPcProbeSlot s_pc_probe[DEBUG_PC_PROBES];
extern int s_pc_probe_n;
extern DebugPcProbeSample s_pc_probe_samples[DEBUG_PC_PROBE_SAMPLES];
extern int s_pc_probe_sample_n, s_pc_probe_sample_max, s_pc_probe_armed;

#define DEBUG_CYC_WATCH_HITS 1024
typedef struct DebugCycWatchHit {
    uint32_t hit_index, pc;
    uint64_t cycles;
} DebugCycWatchHit;
extern uint32_t s_cyc_watch_anchor_raw, s_cyc_watch_anchor_phys, s_cyc_watch_end_raw, s_cyc_watch_end_phys;
extern uint32_t s_cyc_watch_max_hits, s_cyc_watch_hits, s_cyc_watch_last_phys;
extern int s_cyc_watch_armed, s_cyc_watch_in_region;
extern uint64_t s_cyc_watch_region_start, s_cyc_watch_last_cycle;
extern DebugCycWatchHit s_cyc_watch_ring[DEBUG_CYC_WATCH_HITS];

/* Adds the guest addresses of a list (separated by commas, spaces, tabs
 * or line feeds, base detection) to the probe table: masked to physical,
 * zeros and duplicates skipped, at most 16 in all. Returns those added. */
int pc_probe_parse_list(const char *text);
/* Adds one guest address the same way; 1 when it was added. */
int pc_probe_add(uint32_t address);
/* Adds the ordering-table code's preset list which (1, or any value but 0,
 * 2, 3, 4 and 5: the first list; 0: none) the same way. Returns those added. */
int pc_probe_add_preset(int which);

/* ------------------------------------------------ start-up's steps */

/* Each store not yet allocated is allocated zero-filled, and each ring's
 * counters reset; 0 when an allocation failed (what exists stays). The
 * function-trace counters and filter reset with the function rings. */
int debug_stores_allocate_traces(void);
int debug_stores_allocate_function_rings(void);
int debug_stores_allocate_late(void);
/* The seeded watched-write ranges, boot and transition counts 1. */
void debug_stores_seed_write_ranges(void);
/* The MMIO read ranges, the cleared watchpoints and snapshot slots. */
void debug_stores_seed_reads_and_slots(void);
/* Whether every store is allocated (tests). */
int debug_stores_allocated(void);

/* The environment switches read by start-up. */
void debug_env_arm_record_frame(void);
void debug_env_arm_read_watch(void);
void debug_env_arm_pc_probe(void);
void debug_env_arm_cyc_watch(void);
void debug_env_arm_fn_filter(void);
void debug_env_arm_boot_ranges(void);
/* A text's number with base detection as strtoull/strtoll read it (a
 * non-number reads as 0). */
uint64_t debug_env_number(const char *text);

#ifdef __cplusplus
}
#endif

#endif
