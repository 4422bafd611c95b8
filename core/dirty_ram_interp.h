/* Dirty-RAM code tracking, the interpreter and the mixed dispatch of game
 * code.
 *
 * Code tracking (dirty_ram_interp.cpp) keeps the evidence that decides
 * whether translated code may run: which 4 KiB RAM pages hold code written
 * since load (the dirty bitmap), how the game's executable text compares
 * with the reference image it was translated from (modified and diverged
 * pages), whether each translated RAM-kernel body still matches the ROM it
 * was copied from (kernel bless), and per-page generations of pages that
 * native overlays were loaded over (overlay watch). The bus feeds it every
 * RAM store; the dispatchers ask it before running translated code.
 *
 * The interpreter and the mixed dispatch (declared at the end) run game
 * code that is modified or untranslated. */
#ifndef PSX_CORE_DIRTY_RAM_INTERP_H
#define PSX_CORE_DIRTY_RAM_INTERP_H

#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ code tracking */

/* Page bitmaps: 64 words, page p (4 KiB) at word p / 32, bit p % 32. */
#define DIRTY_RAM_PAGE_SHIFT 12
#define DIRTY_RAM_PAGES 2048u
#define DIRTY_RAM_BITMAP_WORDS 64u
/* Kernel bodies beyond this count switch kernel bless off. */
#define PSX_KERNEL_BLESS_MAX_BODIES 4096u

extern uint32_t dirty_ram_bitmap[DIRTY_RAM_BITMAP_WORDS];
extern uint32_t overlay_watch_bitmap[DIRTY_RAM_BITMAP_WORDS];
/* Bumped when a page first becomes dirty, on every marked range and on
 * every reset or restore of the bitmap. */
extern uint32_t g_dirty_ram_code_gen;
/* The registered reference text, physical [lo, hi); hi = 0 when none. */
extern uint32_t text_ref_lo;
extern uint32_t text_ref_hi;
/* -1 undecided, 0 off, 1 on. */
extern int32_t kbless_enabled;

/* The window rules from the game configuration: start of the game's
 * compiled text (default 0x10000) and the overlay region floor (default
 * 0x98000), physical. */
extern uint32_t g_text_image_lo;
extern uint32_t g_overlay_region_floor;
/* Continuation mode: native overlay code may be entered in the middle of a
 * function (range candidates). Always on in this build. */
extern int g_psx_cps_mode;

/* PSX_FORCE_INTERP and PSX_SHELLWIN_INTERP, read once (-1 until read). */
extern int g_dirty_force_interp;
extern int g_dirty_shellwin_interp;

/* Questions. */
int dirty_ram_is_dirty(uint32_t address);
int dirty_ram_text_native_ok(uint32_t physical);
int dirty_ram_text_native_ok_ranges(const PsxGameCodeRange *ranges, uint32_t count);
int dirty_ram_text_native_ok_ranges_from(const PsxGameCodeRange *ranges, uint32_t count, uint32_t ignored);
int dirty_ram_text_image_registered(void);
int psx_kernel_bless_dispatchable(uint32_t address);
uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length);

/* The bus's RAM store path (physical address below the RAM size, width 1,
 * 2 or 4, the value being stored): dirty bit and kernel-bless invalidation
 * in the kernel area, the text comparison, the interpreter's executed-code
 * caches and the overlay page generations. The inline test keeps the
 * common store (outside every tracked range) free of calls. */
void dirty_ram_note_store_slow(uint32_t physical, uint32_t width, uint32_t value);
extern uint32_t g_dirty_ram_exec_page_bitmap[DIRTY_RAM_BITMAP_WORDS];
static inline void dirty_ram_note_store(uint32_t physical, uint32_t width, uint32_t value) {
    uint32_t page = physical >> DIRTY_RAM_PAGE_SHIFT;
    uint32_t bit = 1u << (page & 31);
    if (physical <= 0xFFFFu || physical - text_ref_lo < text_ref_hi - text_ref_lo ||
        ((g_dirty_ram_exec_page_bitmap[page >> 5] | overlay_watch_bitmap[page >> 5]) & bit))
        dirty_ram_note_store_slow(physical, width, value);
}

/* Updates. */
void dirty_ram_register_text_image(uint32_t lo, uint8_t *image, uint32_t length);
void dirty_ram_text_bless(uint32_t address, const uint8_t *bytes, uint32_t length);
void dirty_ram_clear_image_baseline(void);
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
void overlay_watch_set_range(uint32_t address, uint32_t length);
void overlay_watch_clear_range(uint32_t address, uint32_t length);
void psx_kernel_bless_note_range(uint32_t address, uint32_t length);

/* Resets and restores. */
void dirty_ram_reset_for_boot(void);
/* Zeroes the bitmap, copies at most the current word count, bumps the
 * generation. */
void dirty_ram_set_bitmap_words(const uint32_t *words, uint32_t count);
void dirty_ram_text_guard_resync_after_restore(void);
void overlay_watch_invalidate_after_ram_restore(void);
void psx_kernel_bless_resync_after_restore(void);
/* Kernel bless undecided again, states and window cleared (memory_init). */
void psx_kernel_bless_reset_for_boot(void);

/* Diagnostics. */
uint32_t dirty_ram_get_bitmap(void);                   /* word 0 */
uint32_t dirty_ram_get_bitmap_word(uint32_t index);    /* 0 for index > 63 */
uint32_t dirty_ram_get_text_modified_word(uint32_t index);
uint32_t dirty_ram_get_text_diverged_word(uint32_t index);
uint32_t dirty_ram_get_bitmap_word_count(void);        /* 16 for 2 MiB, 64 for 8 MiB */
uint64_t dirty_ram_text_native_blocked(void);
uint64_t dirty_ram_text_diverged_pages(void);
typedef struct DirtyRamTextMismatch {
    uint32_t range_start;
    uint32_t range_length;
    uint32_t address; /* physical address of the first differing byte */
    uint8_t live;
    uint8_t reference;
} DirtyRamTextMismatch;
void dirty_ram_text_exact_mismatch_stats(uint64_t *count, DirtyRamTextMismatch *last);
/* Body count, blessed bodies, mismatched bodies, native hits, verifies,
 * invalidations, patch range count, patch skips. */
void psx_kernel_bless_stats(uint64_t out[8]);

/* ------------------------------------------------------- the interpreter */

/* The R3000A interpreter (dirty_ram_interp_exec.cpp; the engine itself is
 * inline in core/dirty_ram_exec.h so the instruction loops take it without
 * a call). One instruction at a time against the same CPUState as
 * translated code, with the same cycle, load-delay and store side effects.
 * ADD, ADDI and SUB wrap without trapping; misaligned LH/LHU/LW/SH/SW and
 * jump-register targets raise the guest's address-error exception. */

/* The interpreter's own load-delay slot: a load result the guest must not
 * see yet (kernel code in the low 64 KiB and the BIOS ROM only). */
typedef struct DirtyRamLdDelayState {
    uint32_t rt;
    uint32_t value;
    int32_t age;
    int32_t armed;
} DirtyRamLdDelayState;

/* Executes insn, fetched at pc. Stores pc + 4 through next_pc_out first.
 * 0: go on at *next_pc_out (also after a JAL/JALR whose callee already ran
 * natively: then it is the return address). 1: control left the sequential
 * path and cpu->pc holds the next pc (a branch or jump target, pc + 8 for a
 * branch not taken, an exception vector, or whatever a native call, a
 * system call or an interrupt left there, 0 included). An instruction the
 * interpreter does not execute also answers 1, sets g_unsupported_seen and
 * leaves cpu->pc alone. */
int exec_one_fetched(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t *next_pc_out);

/* The delay slot of the branch or jump at pc - 4: fetches the word at pc
 * and executes it, counting it in g_dirty_ram_insns_run. The answer tells
 * the branch what to do next:
 *   DIRTY_RAM_SLOT_DONE       the slot ran; the branch goes on to its target
 *   DIRTY_RAM_SLOT_EXCEPTION  the slot raised an address error: cpu->pc is
 *                             the vector, EPC the branch and Cause.BD set;
 *                             the branch must not store its target
 *   DIRTY_RAM_SLOT_REFUSED    the word was not executed (a control transfer,
 *                             "control-transfer in delay slot", or any other
 *                             unsupported word): g_unsupported_seen is set */
#define DIRTY_RAM_SLOT_DONE 0
#define DIRTY_RAM_SLOT_EXCEPTION 1
#define DIRTY_RAM_SLOT_REFUSED 2
int exec_delay_slot(CPUState *cpu, uint32_t pc);

/* The instruction word at a physical address (main RAM through the RAM
 * mask; the BIOS ROM; 0 elsewhere). */
uint32_t fetch_word(uint32_t phys);
/* Whether a word looks like an instruction this game's code would hold. */
int dirty_ram_word_looks_decodable(uint32_t word);

int dirty_ram_interp_is_active(void); /* g_dirty_interp_active */
int psx_exec_phase(void);             /* g_exec_phase */

/* The pending load: commit it now (returns the register, 0 when none was
 * pending), drop it (after a state restore), copy it out and back (around a
 * render pass; a null record does nothing). */
uint32_t dirty_ram_ld_delay_flush(CPUState *cpu);
void dirty_ram_ld_delay_discard(void);
void dirty_ram_ld_delay_save(DirtyRamLdDelayState *record);
void dirty_ram_ld_delay_restore(const DirtyRamLdDelayState *record);
extern DirtyRamLdDelayState g_dirty_ram_ld_delay;

/* An instruction could not be executed (cleared by the loops before each
 * run), the last one met (reason, word, pc), how many there were, and the
 * instructions interpreted so far. */
extern int g_unsupported_seen;
extern const char *g_interp_unsupported_reason;
extern uint32_t g_interp_unsupported_insn;
extern uint32_t g_interp_unsupported_pc;
extern uint64_t g_dirty_ram_aborts;
extern uint64_t g_dirty_ram_insns_run;

/* ---------------------------------------------------- the mixed dispatch */

/* Runs game code that is modified or untranslated (dirty_ram_dispatch.cpp):
 * translated while its RAM is unchanged, else from an overlay shard, else in
 * the interpreter. 1 = handled (the next PC in cpu->pc, 0 possible), 0 = not
 * handled (the dispatcher goes on). return_pc is the return address of a
 * host-initiated guest call (0 when none). */
int dirty_ram_dispatch(CPUState *cpu, uint32_t target, uint32_t return_pc);

/* The translated game function at target when its code is unchanged
 * (1 = it ran). */
int interp_enter_compiled(CPUState *cpu, uint32_t target);
/* A guest call through the dispatcher: 0 = it returned normally and the
 * interpreter goes on at *next_pc_out (the return address). */
int dispatch_nonlocal_call(CPUState *cpu, uint32_t target, uint32_t return_pc, uint32_t *next_pc_out);
/* 0 = the native callee kept the calling convention. */
int psx_call_contract(CPUState *cpu, uint32_t return_pc, uint32_t sp_at_call);
/* The interrupt pump at a resume pc: 0 = nothing redirected control
 * (cpu->pc = resume_pc), 1 = an interrupt, a thread switch or a pending call
 * bail took it elsewhere. */
int dirty_ram_pump_boundary(CPUState *cpu, uint32_t resume_pc, uint32_t site);
/* The native-call step of an interpreted JAL (is_jal) or JALR with rd = 31
 * at pc, after its link and delay slot: the result of the instruction. */
int dirty_ram_native_call(CPUState *cpu, uint32_t pc, uint32_t target, int is_jal, uint32_t *next_pc_out);
/* Re-bases the interpreter's interrupt-poll bookkeeping after a restore. */
void dirty_ram_irq_ambient_resync_after_restore(void);

/* The window rules of the mixed dispatch (g_text_image_lo and
 * g_overlay_region_floor above), its nesting and what it counted. */
extern int g_mixed_depth;               /* translated calls nested inside the interpreter */
extern uint32_t g_dirty_interp_chain_target; /* where the last interpreter run stopped */
extern uint64_t g_dirty_ram_blocks_run;
extern uint64_t g_dirty_ram_native_handoffs;
extern uint64_t g_dirty_ram_guard_yields;
extern uint64_t g_dirty_window_dispatches;
extern uint64_t g_sentinel_reach_dirty;
extern uint64_t g_pczero_count;
extern uint64_t g_dirty_pump_count;
extern uint64_t g_dirty_pump_max_gap_insns;
/* The entry poll's count and g_dirty_ram_insns_run at the last pump. */
extern uint32_t g_dirty_interp_entry_poll;
extern uint64_t g_dirty_last_pump_insns;
/* The debug-server poll at control transfers, once 4,096 or more
 * instructions ran since the last one: g_dirty_ram_insns_run at that poll,
 * and how many polls there were. */
extern uint64_t g_dirty_debug_poll_insns;
extern uint64_t g_dirty_debug_polls;
/* 1 (the default): the instruction loop carries out the round trips of
 * untranslated clean game text in place; 0: every such stop goes back to
 * the dispatcher. Both end alike in every register, cycle and counter (the
 * tests compare them). */
extern int g_dirty_follow_in_place;
/* 1 (the default): stops in a followed page leave out the flag checks that
 * the last stop found clear while g_psx_out_of_line_epoch has not moved;
 * 0: every stop makes them all. Both end alike (the tests compare them). */
extern int g_dirty_quiet_gates;

/* The executed-code caches: one bit per page, and one bit per instruction
 * word of 8 MiB (the segment bitmap in three planes: KUSEG, KSEG0, KSEG1).
 * A store into a page whose bit is set clears the page's slices (and
 * advances g_psx_fetch_gen, core/psx_icache.h). */
#define DIRTY_RAM_PC_BITMAP_WORDS 65536u
extern uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS];
extern uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_PC_BITMAP_WORDS];
/* 1 (the default): the instruction loop leaves out the execution-map and
 * instruction-cache steps for words it knows they have nothing to do for;
 * 0: every word takes them. Both end alike in every register, cycle, map
 * bit and tag (the tests compare them); read at the start of each run. */
extern int g_interp_proofs;

/* What runs now and where an interrupt taken inside the interpreter
 * resumes: g_exec_phase (0 translated code, 1 interpreter, 2 native overlay
 * code, 3 translated code entered from the interpreter, an overlay or the
 * high-level BIOS layer, 4 GPU command processing); g_dirty_interp_active
 * while the interpreter runs guest code; g_dirty_safe_resume_pc the pc an
 * interrupt taken inside one of its pumps resumes at (0 outside a pump),
 * and g_cosim_dirty_pump_site which pump runs (0 none; 1 after a control
 * transfer, 2 at the expected return address, 3 at a clean-RAM stop, 4 at
 * the instruction guard, 5 after a native call, 6 at the exit gap check,
 * 7 in a precise slice). */
extern int g_exec_phase;
extern int g_dirty_interp_active;
extern uint32_t g_dirty_safe_resume_pc;
extern uint32_t g_cosim_dirty_pump_site;

/* The record of the last run that met an unsupported instruction after its
 * first one, or hit the instruction guard ("instruction guard"). */
extern uint32_t g_dirty_ram_last_unsupported_pc;
extern uint32_t g_dirty_ram_last_unsupported_insn;
extern const char *g_dirty_ram_last_unsupported_reason; /* null when unset */
extern uint32_t g_dirty_ram_last_unsupported_entry;
extern uint32_t g_dirty_ram_last_unsupported_entry_ra;
extern uint32_t g_dirty_ram_last_unsupported_entry_sp;
extern uint32_t g_dirty_ram_last_unsupported_insns;
extern uint64_t g_dirty_ram_unsupported_midblock;

/* The first run that ended with cpu->pc = 0. */
typedef struct DirtyRamPcZeroRecord {
    int latched;
    uint32_t ra, target, in_exception, async_resume_pc, safe_resume_pc;
} DirtyRamPcZeroRecord;
extern DirtyRamPcZeroRecord g_dirty_ram_pczero;

/* ------------------------------------------------------------- diagnostics */

/* The dispatch PC table (dirty_ram_diag.cpp): one record per physical
 * target, open addressing over 128 probes. */
typedef struct DirtyRamPcRecord {
    uint32_t target; /* 0 = free */
    uint64_t dispatches;
    uint64_t insns;      /* interpreted from this target */
    uint64_t nonchained; /* entries that did not come by chaining */
    uint32_t overlay_crc; /* the resident-shard CRC at the last such entry */
    uint8_t overlay_flag;
    uint32_t ra; /* at the last such entry */
} DirtyRamPcRecord; /* 48 bytes */
#define DIRTY_RAM_PC_TABLE_SLOTS 262144u
extern DirtyRamPcRecord g_dirty_ram_pc_table[DIRTY_RAM_PC_TABLE_SLOTS];
#define DIRTY_RAM_PC_PROBES 128u
/* The record of a target (created when free), or null when every probe is
 * taken by another. */
DirtyRamPcRecord *dirty_ram_pc_record(uint32_t physical);
/* The dispatch bitmaps of a target. */
void dirty_ram_note_dispatch_bits(uint32_t target);

/* Both inline, for the dispatch loop's every stop. Records never move or
 * go: a slot once taken keeps its target for the process. */
static inline __attribute__((always_inline)) DirtyRamPcRecord *dirty_ram_pc_record_inline(uint32_t physical) {
    if (physical == 0) return 0; /* 0 marks a free slot */
    const uint32_t home = physical * 0x9E3779B1u;
    for (uint32_t i = 0; i < DIRTY_RAM_PC_PROBES; ++i) {
        DirtyRamPcRecord *rec = &g_dirty_ram_pc_table[(home + i) & (DIRTY_RAM_PC_TABLE_SLOTS - 1)];
        if (rec->target == physical) return rec;
        if (rec->target == 0) {
            rec->target = physical;
            return rec;
        }
    }
    return 0;
}
static inline __attribute__((always_inline)) void dirty_ram_note_dispatch_bits_inline(uint32_t target) {
    const uint32_t phys = target & 0x1FFFFFFFu;
    if (phys >= 0x800000u) return; /* 8 MiB of RAM at most */
    const uint32_t word = phys >> 7, bit = 1u << ((phys >> 2) & 31u);
    /* A bit already set is left unwritten: a target dispatched again (the
     * common case) stores nothing, so the two words, 4 KiB apart in their
     * planes, do not wait on each other's store. */
    uint32_t *pc_word = &g_dirty_ram_dispatch_pc_bitmap[word];
    if (!(*pc_word & bit)) *pc_word |= bit;
    /* The plane by the top three bits: 0 KUSEG, 4 KSEG0, 5 KSEG1, else none. */
    static const int8_t kPlane[8] = {0, -1, -1, -1, 1, 2, -1, -1};
    const int plane = kPlane[target >> 29];
    if (plane >= 0) {
        uint32_t *seg_word = &g_dirty_ram_dispatch_seg_bitmap[plane][word];
        if (!(*seg_word & bit)) *seg_word |= bit;
    }
}

/* Per-frame site counters. */
typedef struct DirtyRamSiteFrame {
    uint32_t frame;
    uint32_t count;
    uint64_t cycle;
} DirtyRamSiteFrame;
typedef struct DirtyRamSiteCounter {
    DirtyRamSiteFrame history[32];
    uint64_t history_seq;
    uint32_t cur_count;
    uint32_t cur_frame; /* 0xFFFFFFFF: fresh */
    uint32_t max_per_frame;
} DirtyRamSiteCounter;
extern DirtyRamSiteCounter g_site_dd954;  /* dispatches to 0x8001A954 */
extern DirtyRamSiteCounter g_site_dd264;  /* dispatches to 0x80046264 */
extern DirtyRamSiteCounter g_site_interp; /* translated entries to 0x8001A954 from the interpreter */
void dirty_ram_site_count(DirtyRamSiteCounter *counter);

/* The call/return watch: JALRs with a pc in [g_callret_lo, g_callret_hi). */
typedef struct DirtyRamCallRetRecord {
    uint64_t cycle;
    uint32_t frame, jalr_pc, target, sp, ra, s0, s3;
    uint32_t outcome, pc_after, ra_after, sp_after, s0_after, s3_after, v0_after;
    uint32_t call_bail, rfe_pending, escape_reason, in_exception;
    uint32_t static_hits_delta, blocks_delta, checks_delta, current_func;
} DirtyRamCallRetRecord; /* 96 bytes */
#define DIRTY_RAM_CALLRET_RING 64u
extern uint32_t g_callret_lo, g_callret_hi;
extern DirtyRamCallRetRecord g_callret_ring[DIRTY_RAM_CALLRET_RING];
extern uint64_t g_callret_seq;
int callret_armed(void);
/* A watched call begins (the ring slot, -1 when not watched) and ends with
 * its outcome code. */
int dirty_ram_callret_begin(CPUState *cpu, uint32_t jalr_pc, uint32_t target);
void dirty_ram_callret_end(int slot, CPUState *cpu, uint32_t outcome);

/* Two register watches the debug server sets (nothing in the core reads or
 * writes them): the s3 change window [g_s3_smear_lo, g_s3_smear_hi) with an
 * excluded pc, and the return-address load watch's value, each with the
 * snapshot of the hit it would take. */
extern uint32_t g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl;
extern uint32_t g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt,
    g_s3_smear_frame;
extern uint32_t g_ra_load_watch;
extern uint32_t g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
    g_ra_load_snap_srcaddr;
extern uint32_t g_ra_load_snap_gpr[32];

/* The re-entry section (with its own key and trailing ",\n") and the
 * cross-probe (a bare JSON value); each returns its length, 0 or less when
 * there is nothing to report. */
int dirty_ram_re954_json(char *buffer, int size);
int dirty_ram_xprobe_json(char *buffer, int size);

/* The interpreted/translated boundary probe. */
void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup);
void dirty_ram_xprobe_watch_set(const char *text);
int dirty_ram_xprobe_watch_get(int index, uint32_t *out);
int dirty_ram_xprobe_watch_count(void);
void dirty_ram_xprobe_call_note(CPUState *cpu, uint32_t target, uint32_t src, uint32_t flag);

/* The one-record instruction log and its count (the marker, which nothing
 * calls in this build, is its only writer): the instruction, where it went,
 * s0 around it, the registers after it, the current thread's control block
 * and task words, and whether control was transferred. */
typedef struct DirtyRamInsnLogRecord {
    uint64_t seq;
    uint32_t pc, insn, next_pc, target, before_s0, after_s0;
    uint32_t sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1;
    uint32_t current_tcb, task_ptr, task_mode, task_submode, frame;
    uint8_t transferred;
} DirtyRamInsnLogRecord;
extern DirtyRamInsnLogRecord g_dirty_ram_insn_log;
extern uint64_t g_dirty_ram_insn_log_seq;
/* Logs the instruction word value at pc (nothing while the log is frozen). */
void dirty_ram_log_marker(uint32_t pc, uint32_t value, uint32_t kind);

/* The one-record flow log of control transfers and its count (nothing
 * writes them in this build). */
typedef struct DirtyRamFlowLogRecord {
    uint64_t seq;
    uint32_t pc, target, ra, a0, a1, a2, a3, sp, frame;
} DirtyRamFlowLogRecord;
extern DirtyRamFlowLogRecord g_dirty_ram_flow_log;
extern uint64_t g_dirty_ram_flow_log_seq;

/* Settings of the instruction-log freeze that no code of the core reads:
 * the target that would freeze the log and the gate window. */
extern uint32_t g_insn_freeze_on_target;
extern uint32_t g_insn_gate_lo, g_insn_gate_hi;
/* The snapshot a freeze would take (nothing writes it: it stays zero). */
extern uint32_t g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb;
extern uint32_t g_freeze_snap_gpr[32];

/* The block log: the count of interpreter runs begun and the entry of the
 * last one (its target, registers and frame). */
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
