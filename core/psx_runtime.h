/* The runtime interface of translated code.
 *
 * Every translated unit (game code, BIOS images, runtime-compiled overlays,
 * BIOS backend modules) includes this header and nothing else of the
 * runtime. It is C11 and compiles warning-free under -Wall -Werror as C
 * (gcc, and tcc, whose missing builtins it supplies) and as C++. It holds:
 *   - CPUState, the guest R3000A record passed to every translated function,
 *     its layout pinned by static asserts (it is an ABI shared with shared
 *     objects built elsewhere, and bytes 0-523 are snapshot section 1);
 *   - the C-linkage declarations of every runtime global and function that
 *     translated code touches;
 *   - the cycle helpers that every translated instruction calls, as static
 *     inline functions: each unit gets its own private copy. Their common
 *     path makes no call and touches only the CPU record and the batch
 *     globals; the clock itself is touched only when a batch is committed.
 *
 * Body protocol of a translated function, in short: read pc as the resume
 * key and enter a level (g_psx_cyc_bb_defer += 1); per instruction
 * psx_icache_fetch at block starts and line boundaries, then psx_cyc_step
 * (or a psx_cyc_load_* helper for loads); at every block end
 * psx_cyc_batch_flush, psx_check_interrupts_at(cpu, next), pc = next; on
 * every exit psx_cyc_bb_defer_end. The code generator writes the _l forms
 * of these helpers, which hold the charges in a local record between calls
 * (PsxCycLocal), and psx_block_end_l for the block end; the plain forms stay
 * for every other caller and behave the same.
 *
 * SHARD MODE. An overlay shard, compiled while the program runs, is linked
 * against nothing in the program. Its one translation unit defines
 * PSX_OVERLAY_SHARD before this header, which then declares none of the
 * program's globals and functions. It defines the shard's storage instead
 * (psx_ov, the table; the shard's own batch and nesting depth) and, through
 * core/psx_overlay_shard.h, its exports overlay_abi
 * (PSX_OVERLAY_ABI_VERSION), overlay_init (keeps the table) and
 * overlay_flush_cycles (the batch onto the clock).
 * The same protocol names then reach the runtime through the table of
 * core/psx_overlay_abi.h: cycles go onto the shard's batch and from there
 * onto the clock through slot 3, before every call that reads or moves the
 * clock (block ends with their interrupt check, slot 2; SYSCALL, slot 5;
 * loads outside main RAM, slots 17 to 19; the multiply and GTE waits;
 * guest calls out, slot 0) and at the outermost exit. Loads and stores use
 * the record's memory callbacks; g_debug_last_store_pc and g_psx_call_bail
 * are the slot 46 and slot 9 words. A shard also writes, per function,
 * PSX_SHARD_EXPORT on its func_XXXXXXXX; "if (psx_shard_enter(cpu, key,
 * entry)) return;" right after reading the key (the call bail, the mod
 * function-entry hooks of slot 45); and a guest call as "if
 * (psx_call_out_l(cpu, &lc, target, return_pc)) goto out;" followed by
 * the block at return_pc.
 *
 * THE LONGJMP RULE. An interrupt taken in psx_check_interrupts_at runs the
 * guest's handler nested inside the call, and the handler's RFE (or a
 * restore-state routine, or a guest thread switch) leaves by longjmp. Every
 * frame that such a jump can cross -- translated functions, the dispatcher
 * loops, these helpers, the interrupt checks, the interpreter, the fibers
 * and the devices serviced from a charge -- must hold no C++ object with a
 * non-trivial destructor (no std::string, std::vector, std::lock_guard,
 * unique_ptr...) and no lock: the jump skips destructors. Keep such code
 * plain C style: static buffers, raw pointers, explicit state. */
#ifndef PSX_RUNTIME_H
#define PSX_RUNTIME_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/psx_irq_gate.h"
#include "core/psx_tables.h"
#ifdef PSX_OVERLAY_SHARD
#include "core/psx_overlay_abi.h"
#endif

#ifdef __cplusplus
extern "C" {
#define PSX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define PSX_NORETURN [[noreturn]]
#else
#define PSX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define PSX_NORETURN _Noreturn
#endif
/* tcc (0.9.27) has none of these builtins: the bit counts of the cycle
 * helpers and the signed overflow tests of ADD, ADDI and SUB, which
 * translated code makes on int32_t operands. */
#ifdef __TINYC__
static inline int psx_tcc_ctz(uint32_t x) {
    int n = 0;
    while (!(x & 1u)) {
        x >>= 1;
        ++n;
    }
    return n;
}
static inline int psx_tcc_clz(uint32_t x) {
    int n = 0;
    while (!(x & 0x80000000u)) {
        x <<= 1;
        ++n;
    }
    return n;
}
static inline int psx_tcc_add_overflow(int32_t a, int32_t b, int32_t *r) {
    const int64_t v = (int64_t)a + (int64_t)b;
    *r = (int32_t)(uint32_t)v;
    return v != (int64_t)*r;
}
static inline int psx_tcc_sub_overflow(int32_t a, int32_t b, int32_t *r) {
    const int64_t v = (int64_t)a - (int64_t)b;
    *r = (int32_t)(uint32_t)v;
    return v != (int64_t)*r;
}
#define __builtin_ctz(x) psx_tcc_ctz(x)
#define __builtin_clz(x) psx_tcc_clz(x)
#define __builtin_add_overflow(a, b, r) psx_tcc_add_overflow(a, b, r)
#define __builtin_sub_overflow(a, b, r) psx_tcc_sub_overflow(a, b, r)
#endif

/* ---------------------------------------------------------------- CPUState */

/* Register index that stands for "no register" in the load-delay fields. */
#define PSX_NO_REG 32u

/* The per-instruction helpers below are forced inline: translated functions
 * are large and the compiler's size limits would otherwise leave them as
 * calls. Their rare paths stay out of line. */
#define PSX_HOT static inline __attribute__((always_inline))
#define PSX_COLD static __attribute__((noinline, cold, unused))

/* COP0 registers by number. */
#define PSX_COP0_SR 12
#define PSX_COP0_CAUSE 13
#define PSX_COP0_EPC 14

/* The reset state: pc at the reset vector, SR with BEV set. */
#define PSX_RESET_PC 0xBFC00000u
#define PSX_RESET_SR 0x00400000u

/* Bytes 0 .. PSX_CPU_SNAPSHOT_BYTES - 1 (registers, pc, HI, LO, COP0, GTE)
 * are the machine snapshot's CPU section. */
#define PSX_CPU_SNAPSHOT_BYTES 524u

struct CPUState {
    uint32_t gpr[32];      /* r0..r31; gpr[0] is zero */
    uint32_t pc;           /* in: 0 = entry, else resume key; out: next guest address, 0 = none */
    uint32_t hi;
    uint32_t lo;
    uint32_t cop0[32];     /* SR = 12, Cause = 13, EPC = 14 */
    uint32_t gte_data[32]; /* GTE data registers, canonical form */
    uint32_t gte_ctrl[32]; /* GTE control registers, canonical form */
    /* 4 bytes of alignment padding precede the callbacks (offset 528). */
    uint32_t (*read_word)(uint32_t addr);
    void (*write_word)(uint32_t addr, uint32_t value);
    uint32_t (*read_half)(uint32_t addr);               /* zero-extended */
    void (*write_half)(uint32_t addr, uint32_t value);  /* low 16 bits */
    uint32_t (*read_byte)(uint32_t addr);               /* zero-extended */
    void (*write_byte)(uint32_t addr, uint32_t value);  /* low 8 bits */
    uint64_t muldiv_ready_cycle; /* HI/LO of the last MULT/DIV ready at this cycle */
    uint64_t gte_ready_cycle;    /* the last GTE command done at this cycle */
    uint8_t load_countdown[33];  /* cycles an outstanding load can still absorb; [32] = no register */
    uint8_t absorb_reg;          /* entry of load_countdown that absorbs the next cycle */
    uint8_t prev_load_reg;       /* target of the load committed last (32 = none) */
    uint8_t pending_load_reg;    /* target of the previous instruction's load (32 = none) */
    uint32_t pending_load_latency; /* committed into load_countdown at the next instruction */
};

PSX_STATIC_ASSERT(offsetof(CPUState, gpr) == 0, "CPUState.gpr");
PSX_STATIC_ASSERT(offsetof(CPUState, pc) == 128, "CPUState.pc");
PSX_STATIC_ASSERT(offsetof(CPUState, hi) == 132, "CPUState.hi");
PSX_STATIC_ASSERT(offsetof(CPUState, lo) == 136, "CPUState.lo");
PSX_STATIC_ASSERT(offsetof(CPUState, cop0) == 140, "CPUState.cop0");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_data) == 268, "CPUState.gte_data");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_ctrl) == 396, "CPUState.gte_ctrl");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_ctrl) + sizeof(uint32_t) * 32 == PSX_CPU_SNAPSHOT_BYTES,
                  "CPUState snapshot section ends after gte_ctrl");
PSX_STATIC_ASSERT(offsetof(CPUState, read_word) == 528, "CPUState.read_word");
PSX_STATIC_ASSERT(offsetof(CPUState, write_word) == 536, "CPUState.write_word");
PSX_STATIC_ASSERT(offsetof(CPUState, read_half) == 544, "CPUState.read_half");
PSX_STATIC_ASSERT(offsetof(CPUState, write_half) == 552, "CPUState.write_half");
PSX_STATIC_ASSERT(offsetof(CPUState, read_byte) == 560, "CPUState.read_byte");
PSX_STATIC_ASSERT(offsetof(CPUState, write_byte) == 568, "CPUState.write_byte");
PSX_STATIC_ASSERT(offsetof(CPUState, muldiv_ready_cycle) == 576, "CPUState.muldiv_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_ready_cycle) == 584, "CPUState.gte_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, load_countdown) == 592, "CPUState.load_countdown");
PSX_STATIC_ASSERT(offsetof(CPUState, absorb_reg) == 625, "CPUState.absorb_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, prev_load_reg) == 626, "CPUState.prev_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_reg) == 627, "CPUState.pending_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_latency) == 628, "CPUState.pending_load_latency");
PSX_STATIC_ASSERT(sizeof(CPUState) == 632, "CPUState size");

#ifndef PSX_OVERLAY_SHARD

/* ------------------------------------------------------- shared globals */

/* The master clock (CPU cycles, 33.8688 MHz) and its batch. */
extern uint64_t psx_cycle_count;
extern uint64_t psx_next_service_cycle;  /* devices are due at this cycle */
extern int psx_in_device_service;        /* 1 while devices are serviced */
extern int g_event_step_conservative;    /* every charge takes the slow path */
extern uint32_t g_psx_cyc_batch;         /* charged, not yet on the clock */
extern uint32_t g_psx_cyc_batch_limit;   /* the open batch commits at this size */
extern int g_psx_cyc_bb_defer;           /* translated-function nesting depth */
extern uint32_t *g_psx_cyc_local_acc;    /* optional accumulator taking charges */

/* A render pass runs (no interrupt check at all); the idle-loop skipper's
 * setting (-1 until read, then 0 or 1). */
extern int g_psx_render_pass_active;
extern int g_idle_skip_enabled;

/* Moves whenever code runs that the interpreter's inline paths do not
 * see through: device service, the full interrupt check, I/O registers,
 * hooked bus accesses. A loop that found its gates (flags and generations
 * that only such code changes) clear may take them as still clear while
 * the word has not moved. Code that changes such a gate outside these
 * points moves the word itself. */
extern uint32_t g_psx_out_of_line_epoch;

/* Lockstep record/replay and precise slices. */
extern int g_ls_replay_active;
extern int g_ls_mode;
extern int g_psx_precise_slice;

/* Data-shard capture running: RAM loads take the slow path. */
extern int g_ds_recording;

/* Load-delay model switch: -1 until read by psx_load_delay_enabled. */
extern int g_psx_load_delay;

/* Guest RAM: host pointer, mask (size - 1). */
extern uint8_t *g_psx_ram;
extern uint32_t g_psx_ram_mask;

/* Instruction cache: one tag word per instruction word of the 4 KiB cache
 * (the cached address, bit 1 set while the word is invalid); the model
 * switch (-1 until read from PSX_ICACHE) and the shadow state (0 idle,
 * 1 recorded, 2 replaying). */
#define PSX_ICACHE_WORDS 1024
extern uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
extern int g_psx_icache_active;
extern int g_psx_icache_shadow_state;

/* Diagnostics that translated code writes. */
extern uint32_t g_psx_last_fn_entry;       /* last translated function entered at its entry */
extern uint32_t g_debug_last_store_pc;     /* address of the last store, written before it */
extern uint32_t g_debug_current_func_addr; /* function the dispatcher entered last */

/* ------------------------------------------------ out-of-line runtime calls */

/* Clock. */
void psx_devices_service_to_now(void);
void psx_advance_cycles_slow(uint32_t n);
/* Drops every charge not yet committed: the local accumulator's content
 * (and the accumulator itself), the batch, its limit and the
 * translated-function depth. Not for translated code: the run loop calls it
 * after a jump has abandoned the code that charged them, boot and snapshot
 * restore before the clock starts afresh. */
void psx_cycles_drop_open_charges(void);

/* Loads other than the inline RAM word/halfword path. */
int psx_load_delay_enabled(void);
uint32_t psx_cyc_load_word_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);
uint32_t psx_cyc_load_half_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);
uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);
void psx_cyc_load_word_timing_only(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);
uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr);

/* Instruction cache: the full fetch routine as a plain function (overlays
 * and the interpreter call these; the inline fetch below calls the second
 * on a miss). psx_icache_enabled answers the PSX_ICACHE setting. */
void psx_icache_fetch_fn(CPUState *cpu, uint32_t pc);
void psx_icache_fetch_miss(CPUState *cpu, uint32_t pc);
int psx_icache_enabled(void);

/* Block ends, exceptions, precise slices, game-text checks. */
void psx_check_interrupts_at(CPUState *cpu, uint32_t resume_pc);
uint32_t psx_rfe_mark_escape(void);
void psx_restore_state_escape(void);
int psx_slice_block_impl(CPUState *cpu, uint32_t block_pc, uint32_t block_cycles, int force);
int psx_game_text_native_ok(uint32_t addr);

/* System calls and traps. BREAK, overflow and misaligned accesses end the
 * run; an unknown target sets pc to the next address to run, or 0. */
int psx_syscall(CPUState *cpu);
void psx_break(CPUState *cpu, uint32_t code, uint32_t pc);
void psx_arith_overflow(CPUState *cpu);
void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc);
void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t key);

/* GTE (coprocessor 2) registers with special behaviour and commands. */
void gte_execute(CPUState *cpu, uint32_t command);
uint32_t gte_read_data(CPUState *cpu, uint32_t reg);
uint32_t gte_read_ctrl(const CPUState *cpu, uint32_t reg);
void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value);
void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value);
void gte_precision_store_word(uint32_t address, uint32_t reg);

/* Widescreen cull and backdrop sites named in game.toml, fixed when the
 * code was generated: the margins and the widened values that the interpreter
 * substitutes at the same instructions (each answers the plain result
 * while the margin is 0), and the site checks that compare the translated
 * instruction word with the configured one. */
int psx_ws_x_margin(void);
int psx_ws_activation_margin(void);
int psx_ws_cull_keep_site(uint32_t pc, uint32_t insn, int vanilla, int *out);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t insn);
int psx_ws_screen_x_bound(int v);
int psx_ws_player_x_bound(int v);
int psx_ws_cull_slti(int v, int imm);
int psx_ws_cull_slti_lower(int v, int imm);
int psx_ws_cull_vxrange(int v, int imm);
int psx_ws_depth_bound(int v);
int psx_ws_cull_bltz(int v);
int psx_ws_cull_bgez(int v);
int psx_ws_plane_nx(int v);
int psx_ws_xclip_bound(int v);
int psx_ws_clip_edge_x(int v, int width);
int psx_ws_clip_edge_width(void);
/* The x an SH at a backdrop x site stores: the halfword taken as signed,
 * squeezed or stretched with the 2D picture. */
int psx_ws_backdrop_x(int v);
/* Angle sites (ADDI/ADDIU) and aspect-cone sites (SLTI/SLT): 1 when the
 * translated instruction, its address and word, is one; *out is then what
 * its destination gets: the angle widened, or whether the cone culls the
 * object in the site's registers (vanilla, the plain compare, while the
 * margin is 0). */
int psx_ws_angle_site(uint32_t pc, uint32_t insn, int *out);
int psx_ws_aspect_cone_site(const uint32_t *gpr, uint32_t pc, uint32_t insn, int vanilla, int *out);

/* The dispatcher loop of a BIOS image: runs guest code from target until it
 * stops (return_pc 0) or, for a host-initiated call, until the program
 * counter comes back to return_pc with the starting stack pointer. A
 * generated dispatch unit wraps it with its image's parameters. */
void psx_dispatch_impl(const PsxDispatcherParams *params, CPUState *cpu, uint32_t target, uint32_t return_pc);

/* Probe points chosen by the code generator (empty in this build). */
void debug_server_log_probe(uint32_t address, CPUState *cpu);

/* Ends the run with a report (exit status 1); never returns. */
PSX_NORETURN void psx_fatal_halt(const char *reason);

#else /* PSX_OVERLAY_SHARD */

/* ------------------------------------------------- a shard's own storage */

/* A shard is one translation unit, linked against nothing in the program:
 * what built-in units find in the program, it keeps here or reaches
 * through the table that overlay_init stored. */
static const PsxOverlayCallbacks *psx_ov;
static uint32_t psx_ov_batch;          /* charged here, not yet on the clock */
static int psx_ov_depth;               /* translated-function nesting depth in this shard */
static uint32_t psx_ov_last_fn_entry __attribute__((unused)); /* the entry marker, the shard's own */

#define g_psx_cyc_bb_defer psx_ov_depth
#define g_psx_last_fn_entry psx_ov_last_fn_entry
/* The precise-slice switch is the runtime's: slot 28 answers it at every
 * block start. */
#define g_psx_precise_slice 1
#define g_psx_call_bail (*psx_ov->call_bail)          /* slot 9 */
#define g_debug_last_store_pc (*psx_ov->last_store_pc) /* slot 46 */

#endif /* PSX_OVERLAY_SHARD */

/* --------------------------------------------------------- cycle helpers */

#ifndef PSX_OVERLAY_SHARD

/* Commits m cycles to the clock: the slow path under lockstep replay or
 * conservative stepping, straight onto the clock inside device service,
 * else onto the clock with a device service once it reaches the service
 * point. */
static inline void psx_cyc_commit(uint32_t m) {
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles_slow(m);
        return;
    }
    psx_cycle_count += m;
    if (psx_in_device_service) return;
    if (psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* The open batch plus n cycles, committed at once. */
static inline void psx_advance_cycles(uint32_t n) {
    uint32_t batch = g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (batch) {
        uint32_t sum = batch + n;
        if (sum < batch) { /* the 32-bit sum would overflow */
            psx_cyc_commit(batch);
        } else {
            n = sum;
        }
    }
    if (n) psx_cyc_commit(n);
}

/* Charges n cycles through the batch. Inside translated code the batch only
 * grows (the block end commits it); outside, a batch opens with a limit that
 * lands its commit exactly on the next service point when that is within 64
 * cycles. */
PSX_COLD void psx_cyc_charge_slow(uint32_t n) {
    if (n == 0) return;
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles(n);
        return;
    }
    if (psx_in_device_service) {
        psx_cycle_count += n;
        return;
    }
    uint32_t *acc = g_psx_cyc_local_acc;
    if (acc) {
        uint32_t prev = *acc;
        uint32_t sum = prev + n;
        if (sum < prev || sum > 0x0FFFFFFFu) {
            psx_advance_cycles(prev);
            *acc = n;
        } else {
            *acc = sum;
        }
        return;
    }
    uint32_t batch = g_psx_cyc_batch;
    uint32_t b = batch + n;
    if (b < batch) { /* overflow: commit batch and n */
        psx_advance_cycles(n);
        return;
    }
    if (g_psx_cyc_bb_defer > 0) {
        g_psx_cyc_batch = b;
        return;
    }
    uint32_t limit = g_psx_cyc_batch_limit;
    if (limit == 0) { /* a batch opens */
        uint64_t now = psx_cycle_count;
        uint64_t next = psx_next_service_cycle;
        if (now >= next) {
            limit = 1;
        } else {
            uint64_t room = next - now;
            limit = room < 64 ? (uint32_t)room : 64u;
        }
        g_psx_cyc_batch_limit = limit;
    }
    if (b < limit) {
        g_psx_cyc_batch = b;
        return;
    }
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cyc_commit(b);
}

/* The common case inline: inside translated code, with no replay,
 * conservative stepping, device service or local accumulator, the batch just
 * grows. */
PSX_HOT void psx_cyc_charge(uint32_t n) {
    if (__builtin_expect(!(g_ls_replay_active | g_event_step_conservative | psx_in_device_service) &&
                             !g_psx_cyc_local_acc && g_psx_cyc_bb_defer > 0,
                         1)) {
        uint32_t b = g_psx_cyc_batch + n;
        if (__builtin_expect(b >= n, 1)) {
            g_psx_cyc_batch = b;
            return;
        }
    }
    psx_cyc_charge_slow(n);
}

/* The exact current time: the clock plus everything charged but not yet
 * committed. */
PSX_HOT uint64_t psx_get_cycle_count(void) {
    uint64_t t = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc) t += *g_psx_cyc_local_acc;
    return t;
}

/* Commits everything charged so far; services devices when due. */
PSX_HOT void psx_cyc_batch_flush(void) {
    uint32_t *acc = g_psx_cyc_local_acc;
    if (acc && *acc) {
        uint32_t held = *acc;
        *acc = 0;
        psx_advance_cycles(held);
        return;
    }
    uint32_t batch = g_psx_cyc_batch;
    g_psx_cyc_batch_limit = 0;
    if (batch) {
        g_psx_cyc_batch = 0;
        psx_cyc_commit(batch);
    }
}

#else /* PSX_OVERLAY_SHARD */

/* The shard's batch plus n cycles onto the clock through slot 3 (which
 * takes the program's own open batch with them and services the devices
 * when due); a sum past 32 bits goes on in two steps. */
static inline void psx_advance_cycles(uint32_t n) {
    const uint32_t batch = psx_ov_batch;
    uint32_t sum = batch + n;
    psx_ov_batch = 0;
    if (sum < n) {
        psx_ov->advance_cycles(batch);
        sum = n;
    }
    if (sum) psx_ov->advance_cycles(sum);
}

/* Charges n cycles onto the shard's batch. */
PSX_HOT void psx_cyc_charge(uint32_t n) {
    const uint32_t b = psx_ov_batch + n;
    if (__builtin_expect(b >= n, 1)) {
        psx_ov_batch = b;
        return;
    }
    psx_advance_cycles(n);
}

/* The shard's batch onto the clock (overlay_flush_cycles). */
PSX_HOT void psx_cyc_batch_flush(void) {
    const uint32_t batch = psx_ov_batch;
    if (batch) {
        psx_ov_batch = 0;
        psx_ov->advance_cycles(batch);
    }
}

#endif /* PSX_OVERLAY_SHARD */

/* Leaves one translated-function level; the outermost level flushes. */
PSX_HOT void psx_cyc_bb_defer_end(void) {
    int depth = g_psx_cyc_bb_defer;
    if (depth > 0) g_psx_cyc_bb_defer = --depth;
    if (depth == 0) psx_cyc_batch_flush();
}

/* An instruction that reads or writes a register ends any load overlap on
 * it. Bit 0 (r0) is the caller's to keep or drop. */
PSX_HOT void psx_cyc_clear_regs(CPUState *cpu, uint32_t regmask) {
    while (regmask) {
        cpu->load_countdown[__builtin_ctz(regmask)] = 0;
        regmask &= regmask - 1;
    }
}

#ifndef PSX_OVERLAY_SHARD
/* Whether a charge now only adds to the open batch (the inline case of
 * psx_cyc_charge): inside translated code, with no replay, conservative
 * stepping, device service or local accumulator. */
PSX_HOT int psx_cyc_charges_batched(void) {
    return !(g_ls_replay_active | g_event_step_conservative | psx_in_device_service) && !g_psx_cyc_local_acc &&
           g_psx_cyc_bb_defer > 0;
}
#endif

/* Charges held in a translated function's local while they could only add
 * to the open batch. A translated block opens the record at its start and
 * after every call it makes (psx_cyc_local_open: whether charges are
 * batched now); charges then add to cyc, where no store into the CPU record
 * forces the batch globals to be read again, and psx_cyc_local_sync moves
 * them onto the batch before every call, block end and exit, so that no
 * other code ever sees the batch without them. Between an open and a sync
 * only the inline helpers run, and nothing in them changes whether charges
 * are batched, so the batch ends where the charges one by one would have
 * left it (a block charges far fewer than 2^32 cycles, and the batch is
 * committed at every block end). A record made with PSX_CYC_DIRECT sends
 * every charge straight through psx_cyc_charge: the helpers without _l are
 * these with such a record. */
typedef struct PsxCycLocal {
    uint32_t cyc; /* charged, not yet on the batch */
    int fast;     /* 1: charges are batched and go to cyc, 2: so are they, and the bus is plain
                     (psx_cyc_bus_plain); 0: not now; -1: never (PSX_CYC_DIRECT) */
    uint32_t irq; /* the interrupt check's counted pass that block ends repeat; 0 none (psx_block_end_l) */
    int quiet;    /* 1: a quiet copy left the CPU record as psx_cyc_quiet_l asks, and nothing ran since
                     but block ends that made no call (every open clears it) */
} PsxCycLocal;

#define PSX_CYC_DIRECT {0u, -1, 0u, 0}

/* psx_cyc_charge out of line, for records not open: translated code
 * charges through it only where charges are not batched, and a copy of
 * psx_cyc_charge at every charge of a block would only make the block
 * larger. */
PSX_COLD void psx_cyc_charge_unbatched(uint32_t n) {
    psx_cyc_charge(n);
}

PSX_HOT void psx_cyc_local_charge(PsxCycLocal *lc, uint32_t n) {
    if (__builtin_expect(lc->fast > 0, 1)) {
        lc->cyc += n;
    } else if (lc->fast == 0) {
        psx_cyc_charge_unbatched(n);
    } else {
        psx_cyc_charge(n);
    }
}

#ifndef PSX_OVERLAY_SHARD
/* The held charges onto the batch: psx_cyc_charge(cyc) while batched. */
PSX_HOT void psx_cyc_local_sync(PsxCycLocal *lc) {
    const uint32_t n = lc->cyc;
    if (!n) return;
    lc->cyc = 0;
    const uint32_t b = g_psx_cyc_batch + n;
    if (__builtin_expect(b >= n, 1)) {
        g_psx_cyc_batch = b;
    } else {
        psx_cyc_charge_slow(n);
    }
}

PSX_HOT int psx_cyc_bus_plain(void);

PSX_HOT void psx_cyc_read_settings(void);

/* The answer of an open: out of line, since records are opened after calls
 * and where charges were not batched, and a copy at every such place would
 * only make translated functions larger. The load-delay and poll-proof
 * settings are read here where no load has read them yet (reading a setting
 * changes nothing else), so that the plain bus is found plain from the
 * start. */
PSX_COLD int psx_cyc_local_open_answer(void) {
    if (!psx_cyc_charges_batched()) return 0;
    psx_cyc_read_settings();
    return 1 + psx_cyc_bus_plain();
}

PSX_HOT void psx_cyc_local_open(PsxCycLocal *lc) {
    if (lc->fast >= 0) lc->fast = psx_cyc_local_open_answer();
    lc->irq = 0u;
    lc->quiet = 0;
}

/* psx_cyc_local_open at the start of a translated block. A block end that
 * made no call (psx_block_end_l) leaves the record open as it was, and
 * nothing it runs inline changes whether charges are batched; every call
 * closes the record (fast 0) or is followed by psx_cyc_local_open. A record
 * still open needs no new answer then, unless a precise slice may have run
 * at the block start. */
PSX_HOT void psx_cyc_block_open_l(PsxCycLocal *lc) {
    if (__builtin_expect(lc->fast > 0 && !g_psx_precise_slice, 1)) return;
    psx_cyc_local_open(lc);
}

#else /* PSX_OVERLAY_SHARD */

/* The held charges onto the shard's batch. */
PSX_HOT void psx_cyc_local_sync(PsxCycLocal *lc) {
    const uint32_t n = lc->cyc;
    if (!n) return;
    lc->cyc = 0;
    psx_cyc_charge(n);
}

/* The held charges and the shard's batch onto the clock: before every call
 * that reads or moves the clock. */
PSX_HOT void psx_cyc_local_commit(PsxCycLocal *lc) {
    psx_cyc_local_sync(lc);
    psx_cyc_batch_flush();
}

/* In a shard charges always go to the record's cyc (fast 1), which the
 * helpers move on before every call; the bus is never taken as plain. */
PSX_HOT void psx_cyc_local_open(PsxCycLocal *lc) {
    if (lc->fast >= 0) lc->fast = 1;
    lc->irq = 0u;
    lc->quiet = 0;
}

PSX_HOT void psx_cyc_block_open_l(PsxCycLocal *lc) {
    if (lc->fast == 0) lc->fast = 1;
}

#endif /* PSX_OVERLAY_SHARD */

/* The instruction's own cycle: absorbed while an outstanding load's latency
 * lasts, else charged. */
PSX_HOT void psx_cyc_own_cycle_l(CPUState *cpu, PsxCycLocal *lc) {
    uint8_t *slot = &cpu->load_countdown[cpu->absorb_reg];
    if (__builtin_expect(*slot != 0, 0)) { /* most instructions find no load overlap left */
        --*slot;
    } else {
        psx_cyc_local_charge(lc, 1);
    }
}

PSX_HOT void psx_cyc_own_cycle(CPUState *cpu) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_own_cycle_l(cpu, &direct);
}

/* Accounts one instruction: its own cycle, the register interlock, and the
 * commit of the previous instruction's load. */
PSX_HOT void psx_cyc_step_l(CPUState *cpu, PsxCycLocal *lc, uint32_t regmask) {
    psx_cyc_own_cycle_l(cpu, lc);
    psx_cyc_clear_regs(cpu, regmask & ~1u);
    uint32_t p = cpu->pending_load_reg;
    cpu->load_countdown[p] = (uint8_t)cpu->pending_load_latency;
    cpu->prev_load_reg = (uint8_t)p;
    cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u)); /* OR of the numbers, as the hardware model has it */
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
}

PSX_HOT void psx_cyc_step(CPUState *cpu, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_step_l(cpu, &direct, regmask);
}

/* psx_cyc_step where the code generator knows that no load is pending (the
 * previous instruction was none): the commit only names no load as the last
 * one (the slot of "no register" it would also write is never read). */
PSX_HOT void psx_cyc_step_nopend_l(CPUState *cpu, PsxCycLocal *lc, uint32_t regmask) {
    psx_cyc_own_cycle_l(cpu, lc);
    psx_cyc_clear_regs(cpu, regmask & ~1u);
    cpu->prev_load_reg = (uint8_t)PSX_NO_REG;
}

PSX_HOT void psx_cyc_step_nopend(CPUState *cpu, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_step_nopend_l(cpu, &direct, regmask);
}

/* psx_cyc_step at a block start, where the code generator cannot know
 * whether a load is pending: most often none is, and the commit then only
 * names no load as the last one, as in psx_cyc_step_nopend_l. */
PSX_COLD void psx_cyc_commit_pending(CPUState *cpu) {
    uint32_t p = cpu->pending_load_reg;
    cpu->load_countdown[p] = (uint8_t)cpu->pending_load_latency;
    cpu->prev_load_reg = (uint8_t)p;
    cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u));
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
}

PSX_HOT void psx_cyc_step_start_l(CPUState *cpu, PsxCycLocal *lc, uint32_t regmask) {
    psx_cyc_own_cycle_l(cpu, lc);
    psx_cyc_clear_regs(cpu, regmask & ~1u);
    if (__builtin_expect(cpu->pending_load_reg == PSX_NO_REG, 1)) {
        cpu->prev_load_reg = (uint8_t)PSX_NO_REG;
    } else {
        psx_cyc_commit_pending(cpu);
    }
}

/* psx_cyc_step after two instructions that were no loads: nothing left to
 * commit. */
PSX_HOT void psx_cyc_step_settled_l(CPUState *cpu, PsxCycLocal *lc, uint32_t regmask) {
    psx_cyc_own_cycle_l(cpu, lc);
    psx_cyc_clear_regs(cpu, regmask & ~1u);
}

PSX_HOT void psx_cyc_step_settled(CPUState *cpu, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_step_settled_l(cpu, &direct, regmask);
}

/* The psx_cyc_step_settled of k (2 to 4) successive instructions that touch
 * nothing but registers, with masks m1..mk (r0 dropped, the rest 0), taken
 * at once while psx_cyc_charges_batched holds: nothing but the steps then
 * reads or writes the cycle state, so their sum is the same. Only the
 * absorbing entry is read: it absorbs one cycle per instruction up to the
 * first that names its register (whose interlock empties it), each cycle
 * not absorbed is charged, and every named entry ends at 0. */
PSX_HOT void psx_cyc_settled_run_l(CPUState *cpu, PsxCycLocal *lc, uint32_t k, uint32_t m1, uint32_t m2, uint32_t m3,
                                   uint32_t m4) {
    const uint32_t a = cpu->absorb_reg;
    uint8_t *slot = &cpu->load_countdown[a];
    const uint32_t held = *slot;
    uint32_t absorbed = 0;
    if (held) {
        const uint32_t bit = a < 32u ? 1u << a : 0u;
        const uint32_t first = (m1 & bit) ? 1u : (m2 & bit) ? 2u : (m3 & bit) ? 3u : (m4 & bit) ? 4u : 0u;
        const uint32_t reach = first ? first : k;
        absorbed = held < reach ? held : reach;
        *slot = (uint8_t)(first ? 0u : held - absorbed);
    }
    psx_cyc_clear_regs(cpu, m1 | m2 | m3 | m4);
    psx_cyc_local_charge(lc, k - absorbed);
}

PSX_HOT void psx_cyc_settled_run(CPUState *cpu, uint32_t k, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_settled_run_l(cpu, &direct, k, m1, m2, m3, m4);
}

/* Timing of a main-RAM load to rt: its own cycle, the interlock (r0
 * included), the commit of a pending load, and 5 cycles after a load still
 * pending or 7 otherwise; the new load is left pending with latency 5. */
PSX_HOT void psx_cyc_load_timing_l(CPUState *cpu, PsxCycLocal *lc, uint32_t rt, uint32_t regmask) {
    psx_cyc_own_cycle_l(cpu, lc);
    psx_cyc_clear_regs(cpu, regmask);
    uint32_t p = cpu->pending_load_reg;
    uint32_t charge;
    if (p == rt) { /* back-to-back loads to one register */
        cpu->load_countdown[0] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = 0;
        charge = 5;
    } else {
        cpu->load_countdown[p] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = (uint8_t)p;
        cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u));
        charge = 5u + ((p >> 4) & 2u); /* 7 when no load was pending (p = 32) */
    }
    cpu->load_countdown[cpu->absorb_reg] = 0;
    cpu->absorb_reg = 0;
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
    cpu->pending_load_latency = 5;
    psx_cyc_local_charge(lc, charge);
    cpu->pending_load_reg = (uint8_t)rt;
}

PSX_HOT void psx_cyc_load_timing(CPUState *cpu, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_cyc_load_timing_l(cpu, &direct, rt, regmask);
}

#ifndef PSX_OVERLAY_SHARD
/* Loads that leave the inline path: lockstep modes, data-shard captures,
 * and every address outside the RAM window (scratchpad, I/O, ROM, the
 * mirrors above main RAM, KSEG2). */
PSX_HOT int psx_cyc_load_is_slow(uint32_t addr) {
    return g_ls_mode || (addr & 0x1F800000u) || addr >= 0xC0000000u || g_ds_recording;
}

PSX_HOT int psx_cyc_load_delay_on_l(PsxCycLocal *lc) {
    int on = g_psx_load_delay;
    if (__builtin_expect(on < 0, 0)) {
        psx_cyc_local_sync(lc);
        on = psx_load_delay_enabled();
        psx_cyc_local_open(lc);
    }
    return on;
}

PSX_HOT int psx_cyc_load_delay_on(void) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_delay_on_l(&direct);
}

PSX_HOT const uint8_t *psx_cyc_ram_at(uint32_t addr) {
    return g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu);
}
#endif

/* An out-of-line load, with the held charges on the batch before it. */
typedef uint32_t (*PsxLoadCall)(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);

PSX_HOT uint32_t psx_cyc_load_call_l(CPUState *cpu, PsxCycLocal *lc, PsxLoadCall load, uint32_t addr, uint32_t rt,
                                     uint32_t regmask) {
    psx_cyc_local_sync(lc);
    const uint32_t value = load(cpu, addr, rt, regmask);
    psx_cyc_local_open(lc);
    return value;
}

/* A load at addr is one of main RAM (the address tests of
 * psx_cyc_load_is_slow). */
PSX_HOT int psx_cyc_load_in_ram(uint32_t addr) {
    return !(addr & 0x1F800000u) && addr < 0xC0000000u;
}

#ifndef PSX_OVERLAY_SHARD
/* Word load with timing; returns the word. */
PSX_HOT uint32_t psx_cyc_load_word_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask);
PSX_HOT uint32_t psx_cyc_load_half_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask);
PSX_HOT uint32_t psx_cyc_load_byte_inline_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt,
                                            uint32_t regmask);

/* The loads of translated code off the plain bus's RAM road: the helpers
 * with a direct record (every charge through psx_cyc_charge), out of line.
 * With the record's charges on the batch first, they charge what the
 * record would have (where charges are batched, psx_cyc_charge only adds
 * to the batch). */
PSX_COLD uint32_t psx_cyc_load_word_off_road(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_word_l(cpu, &direct, addr, rt, regmask);
}

PSX_COLD uint32_t psx_cyc_load_half_off_road(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_half_l(cpu, &direct, addr, rt, regmask);
}

PSX_COLD uint32_t psx_cyc_load_byte_off_road(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_byte_inline_l(cpu, &direct, addr, rt, regmask);
}

/* A RAM load of width 4, 2 or 1 on the plain bus: its timing (r0 left out
 * of a byte load's interlock, as the byte helper has it), then the value
 * zero-extended. */
PSX_HOT uint32_t psx_cyc_load_plain_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask,
                                      uint32_t width) {
    psx_cyc_load_timing_l(cpu, lc, rt, width == 1 ? regmask & ~1u : regmask);
    uint32_t value = 0;
    memcpy(&value, psx_cyc_ram_at(addr), width); /* guest and host are little-endian */
    return value;
}

/* The common road of psx_cyc_load_word_l, _half_l and _byte_l (width 4,
 * 2, 1) alone: where the record is open on the plain bus and addr is in
 * main RAM, the load made inline (no call), the value zero-extended in
 * *value, and 1; else 0 with nothing changed, for the full helper. */
PSX_HOT int psx_cyc_load_try_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask,
                               uint32_t width, uint32_t *value) {
    if (__builtin_expect(lc->fast == 2 && psx_cyc_load_in_ram(addr), 1)) {
        *value = psx_cyc_load_plain_l(cpu, lc, addr, rt, regmask, width);
        return 1;
    }
    return 0;
}

/* Word load with timing; returns the word. */
PSX_HOT uint32_t psx_cyc_load_word_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask) {
    if (lc->fast >= 0) {
        if (__builtin_expect(lc->fast == 2 && psx_cyc_load_in_ram(addr), 1))
            return psx_cyc_load_plain_l(cpu, lc, addr, rt, regmask, 4);
        return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_word_off_road, addr, rt, regmask);
    }
    if (psx_cyc_load_is_slow(addr)) return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_word_slow, addr, rt, regmask);
    if (psx_cyc_load_delay_on_l(lc)) psx_cyc_load_timing_l(cpu, lc, rt, regmask);
    uint32_t value;
    memcpy(&value, psx_cyc_ram_at(addr), sizeof value); /* guest and host are little-endian */
    return value;
}

PSX_HOT uint32_t psx_cyc_load_word(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_word_l(cpu, &direct, addr, rt, regmask);
}

/* Halfword load with timing; returns the halfword zero-extended. */
PSX_HOT uint32_t psx_cyc_load_half_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask) {
    if (lc->fast >= 0) {
        if (__builtin_expect(lc->fast == 2 && psx_cyc_load_in_ram(addr), 1))
            return psx_cyc_load_plain_l(cpu, lc, addr, rt, regmask, 2);
        return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_half_off_road, addr, rt, regmask);
    }
    if (psx_cyc_load_is_slow(addr)) return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_half_slow, addr, rt, regmask);
    if (psx_cyc_load_delay_on_l(lc)) psx_cyc_load_timing_l(cpu, lc, rt, regmask);
    uint16_t value;
    memcpy(&value, psx_cyc_ram_at(addr), sizeof value);
    return value;
}

PSX_HOT uint32_t psx_cyc_load_half(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_half_l(cpu, &direct, addr, rt, regmask);
}

/* The byte load's common case inline (psx_cyc_load_byte: the same
 * timing, then the byte straight from RAM) while nothing watches the
 * access: no replay, DMA, read watch or poll-proof cycles besides what
 * psx_cyc_load_is_slow excludes. The flags live with the slow loads; the
 * reference is weak, so that a unit linked without them (a test harness)
 * always calls psx_cyc_load_byte. */
typedef struct PsxLoadQuick {
    const int32_t *dma_exec_depth; /* a DMA transfer runs */
    const int *ram_read_watch;     /* the debugger watches RAM reads */
    const int *poll_proof;         /* PSX_POLL_PROOF's extra cycles, -1 until read */
} PsxLoadQuick;
extern const PsxLoadQuick g_psx_load_quick __attribute__((weak));

PSX_HOT uint32_t psx_cyc_load_byte_inline_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt,
                                            uint32_t regmask) {
    if (lc->fast >= 0) {
        if (__builtin_expect(lc->fast == 2 && psx_cyc_load_in_ram(addr), 1))
            return psx_cyc_load_plain_l(cpu, lc, addr, rt, regmask, 1);
        return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_byte_off_road, addr, rt, regmask);
    }
    const PsxLoadQuick *q = &g_psx_load_quick;
    if (!q || psx_cyc_load_is_slow(addr) || g_ls_replay_active || *q->dma_exec_depth || *q->ram_read_watch ||
        *q->poll_proof != 0)
        return psx_cyc_load_call_l(cpu, lc, psx_cyc_load_byte, addr, rt, regmask);
    /* r0 excluded, as the helper has it */
    if (psx_cyc_load_delay_on_l(lc)) psx_cyc_load_timing_l(cpu, lc, rt, regmask & ~1u);
    return *psx_cyc_ram_at(addr);
}

PSX_HOT uint32_t psx_cyc_load_byte_inline(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_byte_inline_l(cpu, &direct, addr, rt, regmask);
}

/* ------------------------------------------------------------------ stores */

/* The bus's store path taken inline while the plain RAM map is in force.
 * A store from translated code normally calls the record's write_word,
 * write_half or write_byte; where that callback is the bus's own and the
 * store is one the bus would just count and write (no lockstep mode,
 * data-shard capture, render pass, overlay flush hook, cache isolation or
 * store observer; an aligned address in main RAM outside every tracked
 * range of the dirty-RAM tracking, or in the scratchpad; no store guard
 * applying), the store is that count and write, made here. Every other
 * store takes the callback, which then does the marking, the page clearing
 * and everything else. The bus (core/memory.cpp) owns the record; the
 * reference is weak, so that a unit linked without the bus (a test harness)
 * always calls the callback. */
#define PSX_STORE_OBSERVED_DEBUG 0x1u /* the debugger traces or checks stores */

typedef struct PsxStoreQuick {
    uint32_t observers;                 /* PSX_STORE_OBSERVED_* bits: nonzero sends every store to the callback */
    const uint32_t *sr;                 /* the SR whose cache-isolation bit the bus obeys (a zero word: none) */
    void (*const *overlay_flush)(void); /* the render pass's pending-cycles hook, null while none */
    uint64_t *store_count;              /* stores through the bus */
    uint8_t *scratchpad;
    uint32_t text_lo, text_span;        /* the reference text [lo, lo + span) that stores are compared with */
    const uint32_t *exec_pages;         /* RAM pages with executed code (bit per 4 KiB page) */
    const uint32_t *watch_pages;        /* RAM pages the overlay watch follows */
    void (*write_word)(uint32_t addr, uint32_t value); /* the bus's callbacks */
    void (*write_half)(uint32_t addr, uint32_t value);
    void (*write_byte)(uint32_t addr, uint32_t value);
} PsxStoreQuick;
extern PsxStoreQuick g_psx_store_quick __attribute__((weak));

/* Whether the plain bus is in force for the inline loads and stores of
 * translated code: RAM loads of every width take the inline path with the
 * load-delay model on (no lockstep mode, data-shard capture, DMA transfer,
 * RAM read watch or poll-proof cycles, the model's switch read and on), and
 * stores are the bus's plain count and write (no render pass, overlay flush
 * hook, cache isolation or store observer either). Only calls change it,
 * and SR writes of translated code, after which the code generator reopens
 * the record: an open record answers it once (fast 2). */
PSX_HOT int psx_cyc_bus_plain(void) {
    const PsxLoadQuick *l = &g_psx_load_quick;
    const PsxStoreQuick *q = &g_psx_store_quick;
    return !(g_ls_mode | g_ds_recording | g_psx_render_pass_active) && g_psx_load_delay > 0 && l &&
           !*l->dma_exec_depth && !*l->ram_read_watch && *l->poll_proof == 0 && q && !q->observers &&
           !*q->overlay_flush && !(*q->sr & 0x10000u);
}

/* PSX_POLL_PROOF's extra cycles, read once (the slow loads own the
 * setting); weak, for units linked without them. */
int psx_poll_proof_cycles(void) __attribute__((weak));

/* The load-delay and poll-proof settings read where nothing has read them
 * yet (psx_cyc_local_open_answer). */
PSX_HOT void psx_cyc_read_settings(void) {
    const PsxLoadQuick *l = &g_psx_load_quick;
    if (l && *l->poll_proof < 0 && psx_poll_proof_cycles) (void)psx_poll_proof_cycles();
    if (g_psx_load_delay < 0) (void)psx_load_delay_enabled();
}

/* Where a store at addr writes while the plain bus is in force and the bus
 * would only count and write it: main RAM outside every range the dirty-RAM
 * tracking follows, or the scratchpad; null when the store must take the
 * callback. */
PSX_HOT uint8_t *psx_store_direct_at(const PsxStoreQuick *q, uint32_t addr) {
    if (addr >= 0xC0000000u) return NULL;
    if (__builtin_expect(!(addr & 0x1F800000u), 1)) {
        const uint32_t p = addr & g_psx_ram_mask;
        const uint32_t page = p >> 12, bit = 1u << (page & 31u);
        if (p <= 0xFFFFu || p - q->text_lo < q->text_span ||
            ((q->exec_pages[page >> 5] | q->watch_pages[page >> 5]) & bit))
            return NULL; /* the kernel area, the reference text, executed or watched pages */
        return g_psx_ram + p;
    }
    const uint32_t s = (addr & 0x1FFFFFFFu) - 0x1F800000u;
    return s < 0x400u ? q->scratchpad + s : NULL;
}

/* SW, SH, SB (width 4, 2, 1) of translated code at store_pc:
 * g_debug_last_store_pc, then the store (address aligned, value of the
 * width). The held charges go onto the batch only when the callback runs. */
typedef void (*PsxStoreCall)(uint32_t addr, uint32_t value);

/* The store's inline road alone: 1 where it was made there (no call), 0
 * where it must take the callback (psx_store_l then does, having changed
 * nothing but g_debug_last_store_pc, which it writes again). */
PSX_HOT int psx_store_try_l(CPUState *cpu, const PsxCycLocal *lc, uint32_t width, uint32_t addr, uint32_t value,
                            uint32_t store_pc) {
    g_debug_last_store_pc = store_pc;
    const PsxStoreQuick *q = &g_psx_store_quick; /* not null where the bus is plain */
    const PsxStoreCall call = width == 4 ? cpu->write_word : width == 2 ? cpu->write_half : cpu->write_byte;
    if (lc->fast == 2 && call == (width == 4 ? q->write_word : width == 2 ? q->write_half : q->write_byte)) {
        uint8_t *at = psx_store_direct_at(q, addr);
        /* the word-store guards: the stray-store watch at 0x79D44 and the card event block */
        if (at && (width != 4 || ((addr & g_psx_ram_mask) != 0x79D44u && !(value == 0x2000u && store_pc == 0x1CE4u)))) {
            ++*q->store_count;
            memcpy(at, &value, width); /* the low bytes: guest and host are little-endian */
            return 1;
        }
    }
    return 0;
}

PSX_HOT void psx_store_l(CPUState *cpu, PsxCycLocal *lc, uint32_t width, uint32_t addr, uint32_t value,
                         uint32_t store_pc) {
    if (psx_store_try_l(cpu, lc, width, addr, value, store_pc)) return;
    const PsxStoreCall call = width == 4 ? cpu->write_word : width == 2 ? cpu->write_half : cpu->write_byte;
    psx_cyc_local_sync(lc);
    call(addr, value);
    psx_cyc_local_open(lc);
}

#else /* PSX_OVERLAY_SHARD */

/* A load of width 4, 2 or 1 with timing, the value zero-extended: in main
 * RAM the timing inline (r0 left out of a byte load's interlock) and the
 * value through the record's read callback; elsewhere slots 17, 18 and 19,
 * with the clock current. */
PSX_HOT uint32_t psx_cyc_load_shard_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask,
                                      uint32_t width) {
    if (__builtin_expect(psx_cyc_load_in_ram(addr), 1)) {
        psx_cyc_load_timing_l(cpu, lc, rt, width == 1 ? regmask & ~1u : regmask);
        return width == 4 ? cpu->read_word(addr) : width == 2 ? cpu->read_half(addr) : cpu->read_byte(addr);
    }
    const PsxLoadCall load = width == 4 ? psx_ov->load_word_slow
                             : width == 2 ? psx_ov->load_half_slow
                                          : psx_ov->load_byte;
    psx_cyc_local_commit(lc);
    const uint32_t value = load(cpu, addr, rt, regmask);
    psx_cyc_local_open(lc);
    return value;
}

PSX_HOT uint32_t psx_cyc_load_word_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask) {
    return psx_cyc_load_shard_l(cpu, lc, addr, rt, regmask, 4);
}

PSX_HOT uint32_t psx_cyc_load_half_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask) {
    return psx_cyc_load_shard_l(cpu, lc, addr, rt, regmask, 2);
}

PSX_HOT uint32_t psx_cyc_load_byte_l(CPUState *cpu, PsxCycLocal *lc, uint32_t addr, uint32_t rt, uint32_t regmask) {
    return psx_cyc_load_shard_l(cpu, lc, addr, rt, regmask, 1);
}

PSX_HOT uint32_t psx_cyc_load_word(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_shard_l(cpu, &direct, addr, rt, regmask, 4);
}

PSX_HOT uint32_t psx_cyc_load_half(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_shard_l(cpu, &direct, addr, rt, regmask, 2);
}

PSX_HOT uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    return psx_cyc_load_shard_l(cpu, &direct, addr, rt, regmask, 1);
}

/* ------------------------------------------------------------------ stores */

/* SW, SH, SB (width 4, 2, 1) at store_pc: the last store pc (slot 46),
 * then the record's write callback. A store outside main RAM finds the
 * clock current; a RAM store leaves the charges on the shard's batch,
 * which the bus flushes through overlay_flush_cycles before a store's side
 * effects. */
typedef void (*PsxStoreCall)(uint32_t addr, uint32_t value);

PSX_HOT void psx_store_l(CPUState *cpu, PsxCycLocal *lc, uint32_t width, uint32_t addr, uint32_t value,
                         uint32_t store_pc) {
    *psx_ov->last_store_pc = store_pc;
    const PsxStoreCall call = width == 4 ? cpu->write_word : width == 2 ? cpu->write_half : cpu->write_byte;
    if (psx_cyc_load_in_ram(addr)) {
        psx_cyc_local_sync(lc);
    } else {
        psx_cyc_local_commit(lc);
    }
    call(addr, value);
    psx_cyc_local_open(lc);
}

#endif /* PSX_OVERLAY_SHARD */

#define psx_store_word_l(cpu, lc, addr, value, store_pc) psx_store_l(cpu, lc, 4u, addr, value, store_pc)
#define psx_store_half_l(cpu, lc, addr, value, store_pc) psx_store_l(cpu, lc, 2u, addr, value, store_pc)
#define psx_store_byte_l(cpu, lc, addr, value, store_pc) psx_store_l(cpu, lc, 1u, addr, value, store_pc)

#ifndef PSX_OVERLAY_SHARD

/* ------------------------------------- multiply/divide and GTE latencies */

/* MULT/MULTU latency by the operand's leading zero bits: 14 cycles from a
 * magnitude of 2^20 up, 10 from 2^11, else 7. */
static const uint8_t PSX_MULT_TAB24[24] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
                                          10, 10, 10, 10, 10, 10, 10, 10, 10, 7,  7,  7};

/* Cycles each GTE command (by function code) keeps the GTE busy. */
static const uint8_t PSX_GTE_LAT_M1[64] = {
    14, 14, 0,  0,  0, 0, 7,  0, 0,  0,  0,  0,  5,  0,  0,  0,  /* 0x00 */
    7,  7,  7,  18, 12, 0, 43, 0, 0,  0,  7,  16, 10, 0,  13, 0,  /* 0x10 */
    29, 0,  0,  0,  0, 0, 0,  0, 4,  7,  16, 0,  0,  4,  4,  0,  /* 0x20 */
    22, 0,  0,  0,  0, 0, 0,  0, 0,  0,  0,  0,  0,  4,  4,  38, /* 0x30 */
};

static inline uint32_t psx_mult_latency_s(uint32_t x) {
    uint32_t magnitude = x ^ (uint32_t)((int32_t)x >> 31); /* arithmetic shift: the sign does not count */
    return PSX_MULT_TAB24[__builtin_clz(magnitude | 0x400u)];
}

static inline uint32_t psx_mult_latency_u(uint32_t x) {
    return PSX_MULT_TAB24[__builtin_clz(x | 0x400u)];
}

static inline uint32_t psx_gte_cmd_latency(uint32_t cmd) {
    return PSX_GTE_LAT_M1[cmd & 0x3Fu];
}

/* MULT/MULTU/DIV/DIVU: the result is ready latency cycles from now. */
static inline void psx_muldiv_set(CPUState *cpu, uint32_t latency) {
    psx_cyc_batch_flush();
    cpu->muldiv_ready_cycle = psx_cycle_count + latency;
}

/* The wait of MFHI/MFLO on the multiply/divide unit, with the clock
 * flushed: the cycles still to go, which use up the outstanding load
 * overlap; a result due on the very next cycle costs nothing extra (0). */
static inline uint32_t psx_muldiv_wait(CPUState *cpu) {
    uint64_t now = psx_cycle_count;
    uint64_t ready = cpu->muldiv_ready_cycle;
    if (now >= ready) return 0;
    if (ready == now + 1) {
        cpu->muldiv_ready_cycle = now;
        return 0;
    }
    uint32_t wait = (uint32_t)(ready - now);
    uint8_t *slot = &cpu->load_countdown[cpu->absorb_reg];
    *slot = *slot <= wait ? 0 : (uint8_t)(*slot - wait);
    return wait;
}

/* MFHI/MFLO: wait for the multiply/divide unit. */
static inline void psx_muldiv_stall(CPUState *cpu) {
    psx_cyc_batch_flush();
    const uint32_t wait = psx_muldiv_wait(cpu);
    if (wait) psx_advance_cycles(wait);
}

/* The open batch, with the held charges in b, onto the clock while charges
 * are batched: the commit's plain case (no replay, conservative stepping,
 * device service or local accumulator in its way). 1 where it serviced the
 * devices. */
PSX_HOT int psx_cyc_plain_commit(uint32_t b) {
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (!b) return 0;
    psx_cycle_count += b;
    if (psx_cycle_count < psx_next_service_cycle) return 0;
    psx_devices_service_to_now();
    return 1;
}

/* n cycles onto the clock for an open record (lc->fast > 0), with the open
 * batch before them: psx_advance_cycles(n), which is its plain commit while
 * charges are batched. Devices serviced on the way may have changed whether
 * charges are batched: the record is opened afresh then, as after any call.
 * 0 (nothing done) where the record is not open or the sum would overflow. */
PSX_HOT int psx_cyc_open_advance_l(PsxCycLocal *lc, uint32_t n) {
    const uint32_t b = g_psx_cyc_batch + n;
    if (__builtin_expect(lc->fast <= 0 || b < n, 0)) return 0;
    if (psx_cyc_plain_commit(b)) psx_cyc_local_open(lc);
    return 1;
}

/* psx_cyc_local_sync then psx_cyc_batch_flush, leaving the record open
 * unless the commit serviced the devices (psx_cyc_open_advance_l); a record
 * not open is synced, flushed and opened afresh. */
PSX_HOT void psx_cyc_local_flush_l(PsxCycLocal *lc) {
    const uint32_t n = lc->cyc;
    if (__builtin_expect(psx_cyc_open_advance_l(lc, n), 1)) {
        lc->cyc = 0;
        return;
    }
    psx_cyc_local_sync(lc);
    psx_cyc_batch_flush();
    psx_cyc_local_open(lc);
}

/* Whether the flush of psx_cyc_local_flush_l is, for an open record, the
 * plain commit of b cycles (held and batched) that services nothing: the
 * clock would then stay short of the service point. */
PSX_HOT int psx_cyc_flush_quiet_l(const PsxCycLocal *lc, uint32_t *b) {
    const uint32_t n = lc->cyc;
    *b = g_psx_cyc_batch + n;
    return lc->fast > 0 && *b >= n && (!*b || psx_cycle_count + *b < psx_next_service_cycle);
}

/* psx_muldiv_set_l where it makes no call: 1 done, 0 nothing changed. */
PSX_HOT int psx_muldiv_set_try_l(CPUState *cpu, PsxCycLocal *lc, uint32_t latency) {
    uint32_t b;
    if (!psx_cyc_flush_quiet_l(lc, &b)) return 0;
    lc->cyc = 0;
    (void)psx_cyc_plain_commit(b);
    cpu->muldiv_ready_cycle = psx_cycle_count + latency;
    return 1;
}

/* psx_muldiv_stall_l where it makes no call (the wait, if any, also ends
 * short of the service point): 1 done, 0 nothing changed. */
PSX_HOT int psx_muldiv_stall_try_l(CPUState *cpu, PsxCycLocal *lc) {
    uint32_t b;
    if (!psx_cyc_flush_quiet_l(lc, &b)) return 0;
    const uint64_t now = psx_cycle_count + b, ready = cpu->muldiv_ready_cycle;
    if (ready > now + 1u && (ready >= psx_next_service_cycle || ready - now > 0xFFFFFFFFu)) return 0;
    lc->cyc = 0;
    (void)psx_cyc_plain_commit(b);
    const uint32_t wait = psx_muldiv_wait(cpu);
    if (wait) (void)psx_cyc_plain_commit(wait);
    return 1;
}

/* psx_muldiv_set and psx_muldiv_stall for translated code's record: the
 * same flush and wait with no sync and open around them unless the devices
 * are serviced. */
PSX_HOT void psx_muldiv_set_l(CPUState *cpu, PsxCycLocal *lc, uint32_t latency) {
    psx_cyc_local_flush_l(lc);
    cpu->muldiv_ready_cycle = psx_cycle_count + latency;
}

PSX_HOT void psx_muldiv_stall_l(CPUState *cpu, PsxCycLocal *lc) {
    psx_cyc_local_flush_l(lc);
    const uint32_t wait = psx_muldiv_wait(cpu);
    if (!wait || __builtin_expect(psx_cyc_open_advance_l(lc, wait), 1)) return;
    psx_advance_cycles(wait);
    psx_cyc_local_open(lc);
}

/* A GTE command starts: wait for the one running, then busy for latency. */
static inline void psx_gte_set(CPUState *cpu, uint32_t latency) {
    psx_cyc_batch_flush();
    if (cpu->gte_ready_cycle > psx_cycle_count) psx_advance_cycles((uint32_t)(cpu->gte_ready_cycle - psx_cycle_count));
    cpu->gte_ready_cycle = psx_cycle_count + latency;
}

/* MTC2, CTC2, LWC2, SWC2: wait for the running command. */
static inline void psx_gte_stall(CPUState *cpu) {
    psx_cyc_batch_flush();
    if (cpu->gte_ready_cycle > psx_cycle_count) psx_advance_cycles((uint32_t)(cpu->gte_ready_cycle - psx_cycle_count));
}

/* MFC2/CFC2 to rt: behaves as a load whose overlap equals the wait. */
static inline void psx_gte_read(CPUState *cpu, uint32_t rt) {
    psx_cyc_batch_flush();
    if (cpu->gte_ready_cycle > psx_cycle_count) {
        uint32_t wait = (uint32_t)(cpu->gte_ready_cycle - psx_cycle_count);
        cpu->pending_load_latency = wait;
        psx_advance_cycles(wait);
    } else {
        cpu->pending_load_latency = 0;
    }
    cpu->pending_load_reg = (uint8_t)rt;
}

/* ------------------------------------------- the interrupt check, inline */

/* The interrupt check's common outcome, taken inline by block ends and the
 * interpreter's pumps: after the flush, with netplay inactive, no handler
 * running, no thread switch deferred, and either an interrupt pending that
 * SR masks or nothing pending, no software interrupt and the idle skipper
 * off, the full check (core/interrupts.cpp) only counts the pass and runs
 * the periodic polls on every 16,384th; the inline check counts the same
 * passes and leaves that 16,384th, like every other case, to the full one.
 * interrupts.cpp owns the state (with pointers to the neighbours' flags);
 * the reference is weak, so that a unit linked without that state (a test
 * harness) always takes the full check. */
typedef struct PsxIrqQuick {
    uint32_t in_exception;             /* a handler runs */
    int32_t defer_switch_pending;      /* a thread switch waits */
    uint32_t maintenance;              /* fast passes; the polls run where the low 14 bits wrap to 0 */
    uint32_t last_check_pc;            /* the last full evaluation's resume pc and cycle */
    uint64_t last_check_cycle;
    uint64_t path_entry;               /* checks past the netplay prelude */
    uint64_t path_fast_sr;             /* ... that found a pending interrupt masked */
    uint64_t path_fast_none;           /* ... that found nothing */
    const int *render_pass_active;     /* no check at all while set */
    const int *idle_skip_enabled;
    const uint32_t *i_stat, *i_mask;
    int (*netplay_active)(void);
} PsxIrqQuick;
extern PsxIrqQuick g_psx_irq_quick __attribute__((weak));

/* The full check after its flush: psx_check_interrupts and
 * psx_check_interrupts_at less the render-pass test and the flush. */
void psx_check_interrupts_flushed(CPUState *cpu) __attribute__((weak));
void psx_check_interrupts_at_flushed(CPUState *cpu, uint32_t resume_pc) __attribute__((weak));

/* psx_check_interrupts_at_flushed(cpu, resume_pc) where the idle skipper is
 * on, netplay inactive and the counted pass's gates hold with nothing
 * pending (no handler, no thread switch, no software interrupt, not the
 * polls' turn): the same epoch, counts, idle look and evaluation, without
 * the tests. Answers PSX_IRQ_PASS_NONE, with PSX_IRQ_CALLED added where the
 * skipper moved the clock (and the evaluation may have run). */
uint32_t psx_check_interrupts_idle_none(CPUState *cpu, uint32_t resume_pc) __attribute__((weak));

/* psx_irq_quick_pass while netplay is inactive and the idle skipper off
 * (the gate, the render-pass flag and the idle-skip setting all 0). */
#define PSX_IRQ_PASS_MASKED 1u /* a pending interrupt that SR masks */
#define PSX_IRQ_PASS_NONE 2u   /* nothing pending */
#define PSX_IRQ_PASS_IDLE 8u   /* (with NONE) the idle look restarted its watch inline */

/* The pass counted; PSX_IRQ_PASS_MASKED or PSX_IRQ_PASS_NONE, as it was. */
PSX_HOT void psx_irq_quick_pass_count(PsxIrqQuick *q, uint32_t m, uint32_t pass) {
    if (pass == PSX_IRQ_PASS_MASKED) {
        ++q->path_fast_sr;
    } else {
        ++q->path_fast_none;
    }
    ++q->path_entry;
    q->maintenance = m;
}

/* Answers the pass taken (PSX_IRQ_PASS_MASKED or PSX_IRQ_PASS_NONE), or 0. */
PSX_HOT uint32_t psx_irq_quick_pass_gated(PsxIrqQuick *q, const CPUState *cpu) {
    if (q->in_exception | (uint32_t)q->defer_switch_pending) return 0;
    const uint32_t m = q->maintenance + 1u;
    if (__builtin_expect((m & 0x3FFFu) == 0, 0)) return 0; /* the polls' turn */
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    uint32_t pass;
    if (*q->i_stat & *q->i_mask) {
        if ((sr & 0x401u) == 0x401u) return 0;
        pass = PSX_IRQ_PASS_MASKED;
    } else {
        if (cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) return 0;
        pass = PSX_IRQ_PASS_NONE;
    }
    psx_irq_quick_pass_count(q, m, pass);
    return pass;
}

/* The idle skipper's watched loop (core/psx_cycles.cpp owns it): its pc,
 * the store and I/O counts at the last visit, whether a register snapshot
 * is held, and the clock at the snapshot. A loop that stores or touches I/O on every
 * pass restarts the watch at every visit, with nothing held but these. */
typedef struct PsxIdleQuick {
    uint32_t pc;
    int have_snapshot;
    uint64_t cycle, stores, mmio;
} PsxIdleQuick;
extern PsxIdleQuick g_psx_idle_quick __attribute__((weak));

/* What the look reads besides the watch: the bus's store and I/O counts,
 * and the flags that turn it off (the look is held, a call bails out, a
 * precise slice, lockstep) or move the pc it watches. */
extern uint64_t g_guest_store_count;
extern uint64_t g_mmio_access_count;
extern int g_idle_note_suppress;
extern int g_psx_call_bail;
extern int g_precise_mode;
extern uint32_t g_dirty_safe_resume_pc;

/* The watch restarted at resume_pc, the pass counted (m: the maintenance
 * count it moves to) as psx_check_interrupts_idle_none counts a visit that
 * restarts it: the entries, the last check's pc and cycle, the pass that
 * found nothing. Only where the look's flags are off, nothing is pending,
 * the counted pass's gates hold and the watch holds no snapshot; then 1
 * when the loop is at a new pc or stored or touched I/O since the last
 * visit, and 0 with nothing changed otherwise. Like the counted pass, it
 * changes no gate and leaves g_psx_out_of_line_epoch alone; the watch's
 * clock is read only beside a snapshot, which sets it. */
PSX_HOT int psx_idle_watch_restart(PsxIrqQuick *q, uint32_t m, uint32_t resume_pc) {
    PsxIdleQuick *w = &g_psx_idle_quick;
    if (resume_pc == 0) return 0;
    const uint64_t stores = g_guest_store_count, mmio = g_mmio_access_count;
    if (resume_pc == w->pc && stores == w->stores && mmio == w->mmio) return 0; /* the snapshot's visit */
    const uint64_t now = psx_get_cycle_count();
    w->pc = resume_pc;
    w->stores = stores;
    w->mmio = mmio;
    q->last_check_pc = resume_pc;
    q->last_check_cycle = now;
    psx_irq_quick_pass_count(q, m, PSX_IRQ_PASS_NONE);
    return 1;
}

/* psx_check_interrupts_idle_none's visit where it restarts the watch, taken
 * inline: the caller found the skipper on, nothing pending and the counted
 * pass's gates holding. With netplay, a self-check and every flag of the
 * look off and no snapshot held, psx_idle_watch_restart. */
PSX_HOT int psx_idle_quick_restart(PsxIrqQuick *q, uint32_t resume_pc) {
    const PsxIdleQuick *w = &g_psx_idle_quick;
    if (!w || g_idle_skip_enabled != 1 || w->have_snapshot) return 0;
    if ((g_psx_irq_gate | g_psx_idle_gate | g_dirty_safe_resume_pc |
         (uint32_t)(g_ls_replay_active | g_ls_mode | g_idle_note_suppress | g_psx_call_bail | g_precise_mode)) != 0)
        return 0;
    return psx_idle_watch_restart(q, q->maintenance + 1u, resume_pc);
}

/* After the flush: 1 when the check's outcome is the counted pass that the
 * caller may take inline (and then takes: the counters are updated); 0 for
 * the full check. The idle skipper, when on, has its say where nothing is
 * pending. */
PSX_HOT int psx_irq_quick_pass(PsxIrqQuick *q, const CPUState *cpu) {
    if (q->netplay_active()) return 0;
    if (*q->idle_skip_enabled != 0 && !(*q->i_stat & *q->i_mask)) return 0;
    return psx_irq_quick_pass_gated(q, cpu);
}

/* psx_irq_quick_pass outside the render pass, the gate word answering for
 * netplay: no call while no session runs and the idle skipper is off. */
PSX_HOT int psx_irq_quick_pass_open(PsxIrqQuick *q, const CPUState *cpu) {
    if (__builtin_expect((g_psx_irq_gate | (uint32_t)g_idle_skip_enabled) == 0, 1))
        return psx_irq_quick_pass_gated(q, cpu);
    return psx_irq_quick_pass(q, cpu);
}

/* psx_irq_quick_pass for the check at resume_pc (psx_check_interrupts_at
 * after its flush): where the idle skipper has its say, nothing is pending
 * and the counted pass's gates hold, the check without its tests
 * (psx_check_interrupts_idle_none), its restarting visit inline. Nonzero
 * when the outcome is taken (the pass, with PSX_IRQ_CALLED added where the
 * skipper moved the clock, and PSX_IRQ_PASS_IDLE where the visit restarted
 * the watch inline); 0 for the full check. */
PSX_HOT uint32_t psx_irq_quick_pass_at(PsxIrqQuick *q, CPUState *cpu, uint32_t resume_pc) {
    if (g_psx_irq_gate != 0 && q->netplay_active()) return 0; /* the gate is set while a session runs */
    if (*q->idle_skip_enabled == 0 || (*q->i_stat & *q->i_mask)) return psx_irq_quick_pass_gated(q, cpu);
    if (q->in_exception | (uint32_t)q->defer_switch_pending) return 0;
    if (__builtin_expect(((q->maintenance + 1u) & 0x3FFFu) == 0, 0)) return 0; /* the polls' turn */
    if (cpu->cop0[PSX_COP0_CAUSE] & cpu->cop0[PSX_COP0_SR] & 0x300u) return 0;
    if (psx_idle_quick_restart(q, resume_pc)) return PSX_IRQ_PASS_NONE | PSX_IRQ_PASS_IDLE;
    return psx_check_interrupts_idle_none(cpu, resume_pc);
}

/* psx_irq_quick_pass_at outside the render pass, as psx_irq_quick_pass_open. */
PSX_HOT uint32_t psx_irq_quick_pass_open_at(PsxIrqQuick *q, CPUState *cpu, uint32_t resume_pc) {
    if (__builtin_expect((g_psx_irq_gate | (uint32_t)g_idle_skip_enabled) == 0, 1))
        return psx_irq_quick_pass_gated(q, cpu);
    return psx_irq_quick_pass_at(q, cpu, resume_pc);
}

/* psx_check_interrupts_at(cpu, resume_pc) right after a flush (which it
 * would begin with), the common outcome inline. */
PSX_HOT void psx_check_interrupts_at_flushed_inline(CPUState *cpu, uint32_t resume_pc) {
    PsxIrqQuick *q = &g_psx_irq_quick;
    if (!q) {
        psx_check_interrupts_at(cpu, resume_pc);
        return;
    }
    if (g_psx_render_pass_active) return;
    if (__builtin_expect(psx_irq_quick_pass_open_at(q, cpu, resume_pc) != 0, 1)) return;
    psx_check_interrupts_at_flushed(cpu, resume_pc);
}

/* psx_check_interrupts_at(cpu, resume_pc), the common outcome inline. */
PSX_HOT void psx_check_interrupts_at_inline(CPUState *cpu, uint32_t resume_pc) {
    PsxIrqQuick *q = &g_psx_irq_quick;
    if (!q) {
        psx_check_interrupts_at(cpu, resume_pc);
        return;
    }
    if (*q->render_pass_active) return;
    psx_cyc_batch_flush();
    if (__builtin_expect(psx_irq_quick_pass_open_at(q, cpu, resume_pc) != 0, 1)) return;
    psx_check_interrupts_at_flushed(cpu, resume_pc);
}

/* The same at a block end of translated code, answering 1 when it made no
 * call. What the counted pass depends on (the handler and thread-switch
 * state, SR, Cause, the interrupt lines, the gate, the idle skipper and its
 * look's flags) changes only in calls, which are followed by psx_cyc_local_open, and in SR and
 * Cause writes of translated code, after which the code generator opens
 * the record afresh too: until then the next block end's check takes the
 * same pass, and it only counts it (or, on the polls' turn, runs the full
 * check). */
#define PSX_IRQ_PASS_RENDER 3u /* a render pass runs: no check */
#define PSX_IRQ_CALLED 4u      /* (answer bit) the check made a call */

/* The check of psx_block_irq_check_l where no pass is known to repeat (or
 * the polls' turn has come), out of line: the pass to remember (0: none),
 * PSX_IRQ_PASS_IDLE where the idle look restarted its watch inline (the
 * next block end asks the watch again, the flags taken as found) and
 * PSX_IRQ_CALLED where it made a call. */
PSX_COLD uint32_t psx_block_irq_check_afresh(CPUState *cpu, uint32_t resume_pc, uint32_t seen) {
    PsxIrqQuick *q = &g_psx_irq_quick;
    if (!q) {
        psx_check_interrupts_at(cpu, resume_pc);
        return PSX_IRQ_CALLED;
    }
    if (!seen) {
        if (g_psx_render_pass_active) return PSX_IRQ_PASS_RENDER;
        if ((g_psx_irq_gate | (uint32_t)g_idle_skip_enabled) == 0) {
            const uint32_t pass = psx_irq_quick_pass_gated(q, cpu);
            if (pass) return pass;
        } else {
            /* taken, but not to be repeated as a plain pass: the idle
             * skipper looks again (inline where it restarted inline) */
            const uint32_t taken = psx_irq_quick_pass_at(q, cpu, resume_pc);
            if (taken) return taken & (PSX_IRQ_CALLED | PSX_IRQ_PASS_IDLE);
        }
    }
    psx_check_interrupts_at_flushed(cpu, resume_pc);
    return PSX_IRQ_CALLED;
}

PSX_HOT int psx_block_irq_check_l(CPUState *cpu, PsxCycLocal *lc, uint32_t resume_pc) {
    const uint32_t seen = lc->irq; /* set only where g_psx_irq_quick is */
    if (__builtin_expect(seen != 0, 1)) {
        if (seen == PSX_IRQ_PASS_RENDER) return 1;
        PsxIrqQuick *q = &g_psx_irq_quick;
        const uint32_t m = q->maintenance + 1u;
        if (__builtin_expect((m & 0x3FFFu) != 0, 1)) {
            if (__builtin_expect(seen != PSX_IRQ_PASS_IDLE, 1)) {
                psx_irq_quick_pass_count(q, m, seen);
                return 1;
            }
            /* the look's flags, like the pass's gates, are as the last
             * check found them, and no snapshot is held (only the look,
             * out of line, takes one): the watch's counts decide */
            if (psx_idle_watch_restart(q, m, resume_pc)) return 1;
        }
    }
    const uint32_t answer = psx_block_irq_check_afresh(cpu, resume_pc, seen == PSX_IRQ_PASS_IDLE ? 0u : seen);
    lc->irq = (answer & PSX_IRQ_PASS_IDLE) ? PSX_IRQ_PASS_IDLE : answer & 3u;
    return !(answer & PSX_IRQ_CALLED);
}

/* A block end of translated code: the held charges and the batch onto the
 * clock (devices serviced when due), then the interrupt check at resume_pc;
 * the same as psx_cyc_local_sync, psx_cyc_batch_flush and
 * psx_check_interrupts_at. While charges are batched the flush is the
 * batch's plain commit (psx_cyc_plain_commit). */
PSX_HOT void psx_block_end_l(CPUState *cpu, PsxCycLocal *lc, uint32_t resume_pc) {
    const uint32_t n = lc->cyc;
    const uint32_t b = g_psx_cyc_batch + n;
    if (__builtin_expect(lc->fast > 0 && b >= n, 1)) {
        lc->cyc = 0;
        if (psx_cyc_plain_commit(b)) {
            /* the devices may have raised a line: the check below and the
             * next block start ask again */
            lc->fast = 0;
            lc->irq = 0u;
        }
    } else {
        psx_cyc_local_sync(lc);
        psx_cyc_batch_flush();
        if (lc->fast > 0) lc->fast = 0;
        lc->irq = 0u;
    }
    if (!psx_block_irq_check_l(cpu, lc, resume_pc) && lc->fast > 0) lc->fast = 0;
}

/* psx_block_end_l where it makes no call: the open record's plain commit
 * short of the service point and the interrupt check's remembered pass,
 * not on the polls' turn. 1 done; 0 nothing changed, for psx_block_end_l. */
PSX_HOT int psx_block_end_try_l(PsxCycLocal *lc) {
    uint32_t b;
    const uint32_t seen = lc->irq;
    if (__builtin_expect(!seen || seen == PSX_IRQ_PASS_IDLE || !psx_cyc_flush_quiet_l(lc, &b), 0)) return 0;
    if (seen != PSX_IRQ_PASS_RENDER) {
        PsxIrqQuick *q = &g_psx_irq_quick;
        const uint32_t m = q->maintenance + 1u;
        if (__builtin_expect((m & 0x3FFFu) == 0, 0)) return 0;
        lc->cyc = 0;
        (void)psx_cyc_plain_commit(b);
        psx_irq_quick_pass_count(q, m, seen);
        return 1;
    }
    lc->cyc = 0;
    (void)psx_cyc_plain_commit(b);
    return 1;
}

#else /* PSX_OVERLAY_SHARD */

/* ------------------------- multiply/divide, GTE timing and block ends */

/* The latencies are the program's (slots 24 and 25); the waits read the
 * clock, which the held charges reach first (slots 22, 23, 26, 27). */
static inline uint32_t psx_mult_latency_s(uint32_t x) {
    return psx_ov->mult_latency_s(x);
}

static inline uint32_t psx_mult_latency_u(uint32_t x) {
    return psx_ov->mult_latency_u(x);
}

PSX_HOT void psx_muldiv_set_l(CPUState *cpu, PsxCycLocal *lc, uint32_t latency) {
    psx_cyc_local_commit(lc);
    psx_ov->muldiv_set(cpu, latency);
}

PSX_HOT void psx_muldiv_stall_l(CPUState *cpu, PsxCycLocal *lc) {
    psx_cyc_local_commit(lc);
    psx_ov->muldiv_stall(cpu);
}

static inline void psx_muldiv_set(CPUState *cpu, uint32_t latency) {
    psx_cyc_batch_flush();
    psx_ov->muldiv_set(cpu, latency);
}

static inline void psx_muldiv_stall(CPUState *cpu) {
    psx_cyc_batch_flush();
    psx_ov->muldiv_stall(cpu);
}

static inline void psx_gte_stall(CPUState *cpu) {
    psx_cyc_batch_flush();
    psx_ov->gte_stall(cpu);
}

static inline void psx_gte_read(CPUState *cpu, uint32_t rt) {
    psx_cyc_batch_flush();
    psx_ov->gte_read(cpu, rt);
}

/* The interrupt checks of block ends, with the clock current: slot 2 with
 * the resume address, slot 1 without. */
static inline void psx_check_interrupts_at(CPUState *cpu, uint32_t resume_pc) {
    psx_cyc_batch_flush();
    psx_ov->check_interrupts_at(cpu, resume_pc);
}

static inline void psx_check_interrupts(CPUState *cpu) {
    psx_cyc_batch_flush();
    psx_ov->check_interrupts(cpu);
}

PSX_HOT void psx_block_end_l(CPUState *cpu, PsxCycLocal *lc, uint32_t resume_pc) {
    psx_cyc_local_commit(lc);
    psx_ov->check_interrupts_at(cpu, resume_pc);
    psx_cyc_local_open(lc);
}

#endif /* PSX_OVERLAY_SHARD */

#ifndef PSX_OVERLAY_SHARD

/* ------------------------------------------------------ instruction cache */

/* Instruction fetch at pc: a hit costs nothing; a miss (always, for KSEG1)
 * goes out of line and charges the fill. */
PSX_HOT void psx_icache_fetch_l(CPUState *cpu, PsxCycLocal *lc, uint32_t pc) {
    /* an open record means no replay runs */
    if (lc->fast <= 0 && g_ls_replay_active && g_psx_icache_shadow_state != 2) return;
    int on = g_psx_icache_active;
    if (on <= 0) {
        if (on < 0) { /* first use reads PSX_ICACHE */
            psx_cyc_local_sync(lc);
            psx_icache_fetch_fn(cpu, pc);
            psx_cyc_local_open(lc);
        }
        return;
    }
    if (g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)] == pc) return;
    psx_cyc_local_sync(lc);
    if (pc >= 0xA0000000u) {
        /* KSEG1 (BIOS ROM code runs here): never cached, 4 cycles every
         * time, and like every miss it ends the load overlap. The same as
         * the out-of-line routine, kept inline for the ROM's sake. */
        cpu->load_countdown[cpu->absorb_reg] = 0;
        cpu->absorb_reg = 0;
        psx_advance_cycles(4);
    } else {
        psx_icache_fetch_miss(cpu, pc);
    }
    psx_cyc_local_open(lc);
}

PSX_HOT void psx_icache_fetch(CPUState *cpu, uint32_t pc) {
    PsxCycLocal direct = PSX_CYC_DIRECT;
    psx_icache_fetch_l(cpu, &direct, pc);
}

/* The fetch where it makes no call (a hit, the cache off, a replay that
 * skips it): 1; 0 where psx_icache_fetch_l must run, nothing changed. */
PSX_HOT int psx_icache_try_l(const PsxCycLocal *lc, uint32_t pc) {
    if (lc->fast <= 0 && g_ls_replay_active && g_psx_icache_shadow_state != 2) return 1;
    const int on = g_psx_icache_active;
    if (on <= 0) return on == 0;
    return g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)] == pc;
}

/* ------------------------------------------------ steps worked out ahead */

/* Whether a translated block may run its quiet copy, which the code
 * generator writes beside its steps: the record open on the plain bus
 * (fast 2), no load pending and no load overlap left on r0..r31 (every
 * countdown entry 0; entry 32, no register, is never read), or a quiet copy
 * that left it so just before (the record's quiet mark). From there, while the block makes no call, its fetches hit and its
 * loads stay in main RAM, what the cycle steps charge and leave in the
 * countdown entries follows from its instructions alone: the code generator
 * works it out and writes only the outcome, at the block end or where the
 * copy hands over to the steps (a fetch that misses, a load off main RAM or
 * misaligned, a store the bus must see, an instruction the copy does not
 * take). */
PSX_HOT int psx_cyc_quiet_l(const CPUState *cpu, const PsxCycLocal *lc) {
    if (lc->quiet) return 1;
    uint64_t w[4];
    memcpy(w, cpu->load_countdown, sizeof w);
    return lc->fast == 2 && cpu->pending_load_reg == PSX_NO_REG && !(w[0] | w[1] | w[2] | w[3]);
}

/* The fetch at pc in the quiet copy: a hit, which costs and changes
 * nothing; anything else is the full fetch's. (Tags are filled only while
 * the cache is on; with it off a fetch costs nothing either, and the first
 * fetch's read of the setting changes nothing a hit depends on.) */
PSX_HOT int psx_icache_hit(uint32_t pc) {
    return g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)] == pc;
}

/* The plain road's read of a main-RAM value of width 4, 2 or 1,
 * zero-extended. */
PSX_HOT uint32_t psx_cyc_ram_value(uint32_t addr, uint32_t width) {
    uint32_t value = 0;
    memcpy(&value, psx_cyc_ram_at(addr), width); /* guest and host are little-endian */
    return value;
}

/* ------------------------------------------------------------ spin loops */

/* A spin loop of translated code: a cycle of blocks whose quiet copies take
 * every instruction, store nothing and reach no other code, and whose
 * registers are set from main RAM and from registers the loop leaves alone
 * (the code generator finds them). While its blocks run their quiet copies
 * and their block ends only commit short of the service point and count the
 * interrupt check's remembered pass, nothing a pass reads can change: main
 * RAM is stored to only by calls and devices, and so are the flags the
 * blocks test. A pass that leaves the registers the loop sets, the CPU
 * record and the pass it counts as the pass before it did, with nothing run
 * out of line in between (the epoch), is a fixed point: every pass after it
 * is the same pass, with the same charges. Those up to the service point
 * and short of the check's polls are taken at once (their cycles on the
 * clock, their counted passes on the counters); the loop goes on from there
 * as it would have. */
#ifndef PSX_SPIN_TAKE
#define PSX_SPIN_TAKE 1 /* 0: every pass run (for the test that compares the two) */
#endif
#define PSX_SPIN_OFF 0x80000000u /* the run: no pass under way since the latch looked */
#define PSX_SPIN_REC 40u         /* load_countdown up to pending_load_latency */

typedef struct PsxSpin {
    uint32_t run;     /* the loop's quiet block ends since the latch looked, or from PSX_SPIN_OFF */
    uint32_t epoch;   /* g_psx_out_of_line_epoch at the latch's look */
    uint32_t maint;   /* the interrupt check's maintenance count then */
    uint32_t regs[4]; /* the registers the loop sets, then */
    uint64_t cycle;   /* the clock then */
    uint8_t rec[PSX_SPIN_REC];
} PsxSpin;

#define PSX_SPIN_INIT {PSX_SPIN_OFF, 0u, 0u, {0u, 0u, 0u, 0u}, 0u, {0}}

PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_latency) + 4 - offsetof(CPUState, load_countdown) == PSX_SPIN_REC,
                  "the CPU record's timing fields are contiguous");

/* The passes taken at once so far (core/psx_cycles.cpp owns the count; weak,
 * as a harness without it takes none). */
extern uint64_t g_psx_spin_passes __attribute__((weak));

/* The passes of a fixed point taken at once: as many whole passes of c
 * cycles and `ends` block ends as end short of the service point and of the
 * polls' turn (the 16,384th counted pass), each end a plain commit and a
 * counted pass of kind `pass`. */
PSX_HOT void psx_spin_take(PsxIrqQuick *q, uint32_t pass, uint32_t ends, uint64_t c) {
    if (!c || psx_cycle_count >= psx_next_service_cycle) return;
    const uint64_t room = psx_next_service_cycle - psx_cycle_count - 1u;
    const uint64_t k_clock = room / c;
    const uint64_t k_polls = (0x3FFFu - (q->maintenance & 0x3FFFu)) / ends;
    const uint64_t k = k_clock < k_polls ? k_clock : k_polls;
    if (!k) return;
    const uint64_t n = k * ends;
    psx_cycle_count += k * c;
    if (pass == PSX_IRQ_PASS_MASKED) {
        q->path_fast_sr += n;
    } else {
        q->path_fast_none += n;
    }
    q->path_entry += n;
    q->maintenance += (uint32_t)n;
    if (&g_psx_spin_passes) g_psx_spin_passes += k;
}

/* The look at a spin loop's latch, after its block end, on the way back to
 * the loop's head: a fixed point's passes taken (psx_spin_take), and the
 * state noted for the next look; nothing while the record is not open on the
 * plain bus, the check's pass is not a counted one, or precise slices may
 * stop at a block start. ends: the loop's blocks; r0..r3: the registers it
 * sets (0 for none). */
PSX_HOT void psx_spin_latch_l(CPUState *cpu, const PsxCycLocal *lc, PsxSpin *sp, uint32_t ends, uint32_t r0,
                              uint32_t r1, uint32_t r2, uint32_t r3) {
    const uint32_t run = sp->run;
    sp->run = PSX_SPIN_OFF;
    const uint32_t pass = lc->irq; /* set only where g_psx_irq_quick is */
    if (lc->fast != 2 || (pass != PSX_IRQ_PASS_NONE && pass != PSX_IRQ_PASS_MASKED) || g_psx_precise_slice) return;
    PsxIrqQuick *q = &g_psx_irq_quick;
    const uint32_t regs[4] = {cpu->gpr[r0], cpu->gpr[r1], cpu->gpr[r2], cpu->gpr[r3]};
    const uint32_t epoch = g_psx_out_of_line_epoch;
    if (PSX_SPIN_TAKE && run == ends && epoch == sp->epoch && q->maintenance - sp->maint == ends &&
        !memcmp(regs, sp->regs, sizeof regs) && !memcmp(cpu->load_countdown, sp->rec, PSX_SPIN_REC))
        psx_spin_take(q, pass, ends, psx_cycle_count - sp->cycle);
    sp->epoch = epoch;
    sp->maint = q->maintenance;
    memcpy(sp->regs, regs, sizeof regs);
    memcpy(sp->rec, cpu->load_countdown, PSX_SPIN_REC);
    sp->cycle = psx_cycle_count;
    sp->run = 0;
}

#else /* PSX_OVERLAY_SHARD */

/* Instruction fetch at pc (slot 21): the program charges a miss itself. */
PSX_HOT void psx_icache_fetch_l(CPUState *cpu, PsxCycLocal *lc, uint32_t pc) {
    (void)lc;
    psx_ov->icache_fetch(cpu, pc);
}

PSX_HOT void psx_icache_fetch(CPUState *cpu, uint32_t pc) {
    psx_ov->icache_fetch(cpu, pc);
}

#endif /* PSX_OVERLAY_SHARD */

/* Units of translated code that the code generator writes define
 * PSX_TRANSLATED_UNIT before this header: their block ends and byte loads
 * take the inline forms above (the same behaviour; the out-of-line helpers
 * stay for every other caller). */
#if defined(PSX_TRANSLATED_UNIT) && !defined(PSX_OVERLAY_SHARD)
#define psx_check_interrupts_at(cpu, resume_pc) psx_check_interrupts_at_inline(cpu, resume_pc)
#define psx_cyc_load_byte(cpu, addr, rt, regmask) psx_cyc_load_byte_inline(cpu, addr, rt, regmask)
#define psx_cyc_load_byte_l(cpu, lc, addr, rt, regmask) psx_cyc_load_byte_inline_l(cpu, lc, addr, rt, regmask)
#endif

#ifdef PSX_OVERLAY_SHARD
/* ------------------------------------- the runtime through the table */

/* The runtime functions of the body protocol under their own names, each a
 * slot of the table; the calls that read or move the clock find it
 * current. */
static inline int psx_syscall(CPUState *cpu) { /* slot 5; non-zero: leave the function */
    psx_cyc_batch_flush();
    return psx_ov->syscall(cpu);
}

static inline void psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) { /* slot 0 */
    psx_cyc_batch_flush();
    psx_ov->dispatch_call(cpu, target, return_pc);
}

static inline int psx_slice_block_impl(CPUState *cpu, uint32_t block_pc, uint32_t block_cycles, int force) {
    psx_cyc_batch_flush(); /* slot 28 */
    return psx_ov->slice_block(cpu, block_pc, block_cycles, force);
}

static inline int psx_mod_function_entry(CPUState *cpu, uint32_t target) { /* slot 45 */
    psx_cyc_batch_flush();
    return psx_ov->mod_function_entry(cpu, target);
}

static inline void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t key) { /* slot 6 */
    psx_cyc_batch_flush();
    psx_ov->unknown_dispatch(cpu, addr, key);
}

static inline void psx_restore_state_escape(void) { /* slot 8 */
    psx_cyc_batch_flush();
    psx_ov->restore_state_escape();
}

static inline uint32_t psx_rfe_mark_escape(void) { return psx_ov->rfe_mark_escape(); }            /* 33 */
static inline int psx_game_text_native_ok(uint32_t addr) { return psx_ov->game_text_native_ok(addr); } /* 42 */

static inline uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr) { /* slot 20 */
    psx_cyc_batch_flush();
    return psx_ov->lwc2_read(cpu, addr);
}

/* BREAK, overflow and misaligned accesses: the shard cannot serve the
 * entry (slot 16); the dispatch hands it to the interpreter, which raises
 * the trap. */
static inline void psx_break(CPUState *cpu, uint32_t code, uint32_t pc) {
    (void)code;
    psx_cyc_batch_flush();
    psx_ov->native_bad_entry(cpu, -1, pc);
}

static inline void psx_arith_overflow(CPUState *cpu) {
    psx_cyc_batch_flush();
    psx_ov->native_bad_entry(cpu, -1, cpu->pc);
}

static inline void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc) {
    (void)addr;
    psx_cyc_batch_flush();
    psx_ov->native_bad_entry(cpu, -1, pc);
}

/* The GTE (slots 4, 29 to 32, 35); a command reads the clock. */
static inline void gte_execute(CPUState *cpu, uint32_t command) {
    psx_cyc_batch_flush();
    psx_ov->gte_execute(cpu, command);
}
static inline uint32_t gte_read_data(CPUState *cpu, uint32_t reg) { return psx_ov->gte_read_data(cpu, reg); }
static inline uint32_t gte_read_ctrl(const CPUState *cpu, uint32_t reg) { return psx_ov->gte_read_ctrl(cpu, reg); }
static inline void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value) {
    psx_ov->gte_write_data(cpu, reg, value);
}
static inline void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value) {
    psx_ov->gte_write_ctrl(cpu, reg, value);
}
static inline void gte_precision_store_word(uint32_t address, uint32_t reg) {
    psx_ov->gte_precision_store_word(address, reg);
}

/* The precise-geometry reports (slot 43). */
static inline void psx_pgxp_load(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value) {
    psx_ov->pgxp->load(cpu, insn, address, value);
}
static inline void psx_pgxp_store(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value) {
    psx_ov->pgxp->store(cpu, insn, address, value);
}
static inline void psx_pgxp_alu(CPUState *cpu, uint32_t insn, uint32_t result, uint32_t a, uint32_t b) {
    psx_ov->pgxp->alu(cpu, insn, result, a, b);
}
static inline void psx_pgxp_muldiv(CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo) {
    psx_ov->pgxp->muldiv(cpu, insn, hi, lo);
}
static inline void psx_pgxp_cop2(CPUState *cpu, uint32_t insn, uint32_t value, uint32_t address) {
    psx_ov->pgxp->cop2(cpu, insn, value, address);
}

/* The widescreen hooks that have slots. */
static inline int psx_ws_backdrop_x(int v) { return psx_ov->ws_backdrop_x(v); }              /* 12 */
static inline int psx_ws_x_margin(void) { return psx_ov->ws_x_margin(); }                    /* 13 */
static inline void psx_ws_sprite_tag(CPUState *cpu) { psx_ov->ws_sprite_tag(cpu); }          /* 14 */
static inline int psx_ws_backdrop_value(int v, int upper, int magnitude) {                   /* 15 */
    return psx_ov->ws_backdrop_value(v, upper, magnitude);
}
static inline int psx_ws_player_x_bound(int v) { return psx_ov->ws_player_x_bound(v); }      /* 34 */
static inline int psx_ws_depth_bound(int v) { return psx_ov->ws_depth_bound(v); }            /* 36 */
static inline int psx_ws_plane_nx(int v) { return psx_ov->ws_plane_nx(v); }                  /* 37 */
static inline int psx_ws_xclip_bound(int v) { return psx_ov->ws_xclip_bound(v); }            /* 38 */
static inline int psx_ws_cull_keep_result(int vanilla, int result) {                         /* 39 */
    return psx_ov->ws_cull_keep_result(vanilla, result);
}
static inline int psx_ws_aspect_cone_result(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y) {
    return psx_ov->ws_aspect_cone_result(pc, vanilla, object, x, z, y); /* 40 */
}
static inline int psx_ws_angle_widen(int vanilla) { return psx_ov->ws_angle_widen(vanilla); } /* 41 */
static inline int psx_ws_screen_x_bound(int v) { return psx_ov->ws_screen_x_bound(v); }      /* 44 */

/* ------------------------------------------ entries and calls out */

/* A translated function of a shard, right after it read its key: 1 when it
 * returns at once, before anything else: while an abandoned host call
 * unwinds (slot 9), or, entered at its entry (key 0), when a mod's
 * function-entry hook made the guest function return (slot 45). */
static inline int psx_shard_enter(CPUState *cpu, uint32_t key, uint32_t entry) {
    if (*psx_ov->call_bail) return 1;
    return key == 0u && psx_mod_function_entry(cpu, entry);
}

/* A guest call that leaves the shard (slot 0), back when execution returns
 * to return_pc: the held charges on the clock first, the record opened
 * afresh after; 1 when the function leaves at once (the call bail). */
PSX_HOT int psx_call_out_l(CPUState *cpu, PsxCycLocal *lc, uint32_t target, uint32_t return_pc) {
    psx_cyc_local_commit(lc);
    psx_ov->dispatch_call(cpu, target, return_pc);
    psx_cyc_local_open(lc);
    return *psx_ov->call_bail != 0;
}

/* The shard's exports, in a header of their own: they are no part of the
 * program's translated-code interface, which this header's declarations
 * make. */
#include "core/psx_overlay_shard.h"
#endif /* PSX_OVERLAY_SHARD */

#ifdef __cplusplus
}
#endif

#endif
