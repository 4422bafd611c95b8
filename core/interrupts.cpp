// Interrupt controller and exception delivery: I_STAT/I_MASK and Cause.IP2,
// vertical blank and the SPU sample events, the interrupt checks at block
// ends, exception entry with the handler nested inside the check, and the
// long jumps that leave it.
//
// Guest longjmps cross these frames (an RFE leaving a handler, a
// restore-state routine, a thread switch to the run loop): no objects with
// destructors, plain C state only. What a delivery saves lives in its own
// frame (ExcFrame), written before setjmp and only read after it.
#include "core/interrupts.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_fiber.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_video_timing.h"
#include "core/timers.h"
#include "core/traps.h"
#include "host/crash_report.h"

extern "C" {

uint64_t g_irq_deliver_count = 0;
uint64_t g_vblank_deliver_count = 0;
uint64_t g_cdrom_deliver_count = 0;
uint64_t g_vblank_raise_count = 0;
uint64_t g_nestgate_depth = 0;
uint64_t g_nestgate_rfepend = 0;
uint64_t g_nestgate_escreason = 0;
uint64_t g_nestgate_iec = 0;

uint32_t g_exc_escape_reason = 0;
uint32_t g_rfe_escape_pending = 0;
uint32_t g_exception_real_epc = 0;
uint32_t g_pending_exception_longjmp = 0;
uint64_t g_exc_setjmp_epoch = 0;

PsxIrqCtxRecord g_irqctx_ring[PSX_IRQCTX_RING_SIZE];
uint64_t g_irqctx_seq = 0;

// A host's watch on the state polls, called after them with the same CPU
// and resume pc (it may resume elsewhere through psx_scheduler_resume_at).
// The headless runner sets it; it stays null in the program.
void (*g_psx_safe_point_observer)(CPUState *cpu, uint32_t pc) = nullptr;

}  // extern "C"

extern "C" {

PsxIrqQuick g_psx_irq_quick = {
    0, 0, 0, 0, UINT64_MAX, 0, 0, 0, &g_psx_render_pass_active, &g_idle_skip_enabled, &i_stat, &i_mask,
    psx_netplay_active,
};

}  // extern "C"

namespace {

// Hardware facts the code depends on.
constexpr uint32_t kSrIEc = 1u << 0;        // current interrupt enable
constexpr uint32_t kSrIM2 = 1u << 10;       // hardware interrupt mask (I_STAT AND I_MASK)
constexpr uint32_t kSrBEV = 1u << 22;       // exception vectors in ROM
constexpr uint32_t kSoftIrqBits = 0x300u;   // Cause/SR bits 8-9: software interrupts
constexpr uint32_t kCauseIP2 = 1u << 10;
constexpr uint32_t kCauseExcCodeClear = 0xFFFFFF83u;
constexpr uint32_t kRomVector = 0xBFC00180u;
constexpr uint32_t kRamVectorLui = 0x80000080u;  // LUI/ADDIU pair the BIOS installs
constexpr uint32_t kSpuSampleCycles = 768;       // one 44.1 kHz sample
constexpr uint32_t kSpuCntIrqEnable = 1u << 6;
constexpr uint32_t kPollEvery = 0x3FFF;           // polls on every 16,384th pass
constexpr uint64_t kCooldownNoAck = 0x2000;       // the handler acknowledged nothing
constexpr uint64_t kCooldownAck = 0x80;
constexpr uint32_t kCardHoldPeriods = 10;         // card traffic holds a due vblank this long after it last moved
// The longest frame of the two video standards (PAL: 33.8688 MHz / 50 Hz).
constexpr uint32_t kLongestVblankPeriod = 677376;
// The most cycles since the last vertical blank a live machine keeps. A due
// blank waits while a handler runs (no snapshot is taken inside one, and the
// service of the first charge after it raises the blank) and while a card
// exchange keeps the serial port moving, at most ten periods after its last
// byte. One period more covers the exchange under way when the blank fell
// due; the longest standard covers a snapshot whose GPU section, read after
// this one, switches the standard.
constexpr uint64_t kMaxCyclesSinceVblank = (uint64_t)(1 + 1 + kCardHoldPeriods) * kLongestVblankPeriod;

// ------------------------------------------------------------- state

uint32_t *s_cause_ptr = nullptr;
uint32_t cycles_since_vblank = 0;
uint32_t last_sio_seq_seen = 0;
uint64_t last_sio_progress_cycle = 0;

// The common path's state lives in g_psx_irq_quick (core/psx_runtime.h),
// where the inline check reads and counts it.
uint32_t &in_exception = g_psx_irq_quick.in_exception;
int32_t exception_nest_depth = 0;
uint64_t post_exception_cooldown_until = 0;

jmp_buf exception_jmpbuf;
PsxFiber *g_exception_owner_fiber = nullptr;
CPUState *s_exc_cpu = nullptr;  // the CPU the running handler serves (for the logs)

uint32_t s_compiled_interrupt_resume_pc = 0;
uint32_t &s_last_interrupt_check_pc = g_psx_irq_quick.last_check_pc;
uint64_t &s_last_interrupt_check_cycle = g_psx_irq_quick.last_check_cycle;

int32_t &s_defer_switch_pending = g_psx_irq_quick.defer_switch_pending;
uint32_t s_defer_switch_from = 0;
uint32_t s_defer_switch_target = 0;

uint64_t total_checks = 0;
uint32_t &s_fast_maintenance = g_psx_irq_quick.maintenance;
uint64_t dispatch_count = 0;

void (*s_midframe_audio_pump)(void) = nullptr;

uint64_t exception_entries_total = 0;
uint64_t exception_reentry_blocks = 0;
uint64_t s_need_defer = 0, s_need_irq = 0, s_skip_none = 0, s_skip_sr = 0, s_skip_cooldown = 0, s_skip_nested = 0;
uint64_t &s_irq_path_entry = g_psx_irq_quick.path_entry;
uint64_t &s_irq_path_fast_sr = g_psx_irq_quick.path_fast_sr;
uint64_t &s_irq_path_fast_none = g_psx_irq_quick.path_fast_none;
uint64_t s_irq_path_eval = 0;
uint64_t s_spu_sample_events = 0, s_spu_sample_boundaries = 0;

uint32_t s_ring_last_istat = 0;  // I_STAT at the last "changed" record
int s_last_block_outcome = 0;    // the previous decision's outcome (event ring)

// ------------------------------------------------- environment switches

int s_env_spu_events = -1;       // PSX_SPU_SAMPLE_EVENTS: off only for "0"
int s_env_clear_latch = -1;      // PSX_EXC_CLEAR_RESUME_LATCH: decimal, default 1
int s_env_same_thread = -2;      // PSX_SAME_THREAD_RESTORE: 0-3, else -1 (-2 = not read)
int s_env_defer_switch = -1;     // PSX_DEFER_SWITCH: off when it starts with "0"

int spu_sample_events_on() {
    if (s_env_spu_events < 0) {
        const char *v = std::getenv("PSX_SPU_SAMPLE_EVENTS");
        s_env_spu_events = (v && std::strcmp(v, "0") == 0) ? 0 : 1;
    }
    return s_env_spu_events;
}

int clear_resume_latch_on() {
    if (s_env_clear_latch < 0) {
        const char *v = std::getenv("PSX_EXC_CLEAR_RESUME_LATCH");
        s_env_clear_latch = 1;
        if (v && *v) s_env_clear_latch = std::strtol(v, nullptr, 10) != 0 ? 1 : 0;
    }
    return s_env_clear_latch;
}

int same_thread_restore_mode() {
    if (s_env_same_thread == -2) {
        const char *v = std::getenv("PSX_SAME_THREAD_RESTORE");
        s_env_same_thread = -1;
        if (v && *v) {
            char *end = nullptr;
            long m = std::strtol(v, &end, 10);
            if (end && *end == 0 && m >= 0 && m <= 3) s_env_same_thread = (int)m;
        }
    }
    return s_env_same_thread;
}

int defer_switch_on() {
    if (s_env_defer_switch < 0) {
        const char *v = std::getenv("PSX_DEFER_SWITCH");
        s_env_defer_switch = (v && v[0] == '0') ? 0 : 1;
    }
    return s_env_defer_switch;
}

// ------------------------------------------------------------ helpers

inline uint32_t pending_lines() { return i_stat & i_mask; }

inline uint32_t resume_hint() { return g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_compiled_interrupt_resume_pc; }

inline void lower_ls_suppress() {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// A pc an exception may return to: 4-aligned, and in RAM or in the BIOS ROM.
bool resumable(uint32_t pc) {
    if (!psx_is_dispatchable(pc) || (pc & 3u) || pc >= 0xC0000000u) return false;
    uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < g_psx_ram_size) return true;
    return phys - PSX_BIOS_ROM_PHYS < PSX_BIOS_ROM_BYTES;
}

// Whether the running fiber is the one that armed the exception buffer (a
// delivery before the host thread became the main fiber names no fiber).
bool on_owner_fiber() {
    PsxFiber *cur = psx_fiber_current();
    PsxFiber *owner = g_exception_owner_fiber;
    if (owner == cur) return true;
    if (!owner) return psx_fiber_is_main(cur) != 0;
    if (!cur) return psx_fiber_is_main(owner) != 0;
    return false;
}

void note_sio_progress() {
    uint32_t seq = sio_get_seq();
    if (seq != last_sio_seq_seen) {
        last_sio_seq_seen = seq;
        last_sio_progress_cycle = psx_get_cycle_count();
    }
}

// How many more cycles card traffic holds a due vertical blank back: while
// a card exchange is under way and the serial port moved less than ten
// periods ago; 0 when nothing holds it.
uint64_t card_hold_left(uint64_t now, uint32_t period) {
    if (!sio_card_protocol_active()) return 0;
    const uint64_t window = (uint64_t)kCardHoldPeriods * period;
    const uint64_t since = now - last_sio_progress_cycle;
    return since < window ? window - since : 0;
}

// Every vertical blank that is due: I_STAT bit 0, the GPU's tick (which runs
// the host frame), the mid-frame audio pump. Card traffic that keeps
// progressing holds it for up to ten periods (g_vblank_held_for_card tells
// the clock so).
void raise_due_vblanks() {
    for (;;) {
        const uint32_t period = g_psx_vblank_cycles;
        if (period == 0 || cycles_since_vblank < period) {
            g_vblank_held_for_card = 0;
            return;
        }
        uint64_t now = psx_get_cycle_count();
        if (card_hold_left(now, period)) {
            g_vblank_held_for_card = 1;
            return;
        }
        cycles_since_vblank -= period;
        dispatch_count = 0;
        event_ring_record_aux(10, 16, (uint32_t)now);
        event_ring_record_aux(9, 16, (uint32_t)(now + period));
        i_stat |= 1u << PSX_IRQ_VBLANK;
        psx_irq_refresh_cause_ip2();
        device_trace_note(PSX_IRQ_VBLANK, 0);
        ++g_vblank_raise_count;
        event_ring_record(3, 0);
        gpu_vblank_tick();
        if (s_midframe_audio_pump) s_midframe_audio_pump();
    }
}

inline bool vblank_due() {
    const uint32_t period = g_psx_vblank_cycles;
    return period != 0 && cycles_since_vblank >= period;
}

// The outermost handler is ending (in_exception still set). While it ran, a
// vertical blank that fell due left the service points where the other
// devices' events put them; now the devices catch up to the handler's last
// charge, the blank still held, and the service point comes in to the next
// cycle: the service of the next charge raises the blank on the cycle the
// handler ended, as when every charge inside it serviced the devices.
void catch_up_for_held_vblank() {
    if (g_psx_render_pass_active || g_ls_replay_active) return;  // charges there never service the devices
    psx_devices_service_to_now();
    if (psx_next_service_cycle > psx_cycle_count + 1) psx_next_service_cycle = psx_cycle_count + 1;
}

// Cycles until the phase reaches the period, 0 when past.
inline uint32_t cycles_to_vblank_phase() {
    const uint32_t period = g_psx_vblank_cycles;
    return cycles_since_vblank >= period ? 0 : period - cycles_since_vblank;
}

bool spu_events_enabled() {
    return s_midframe_audio_pump && spu_sample_events_on() && (spu_ctrl_read() & kSpuCntIrqEnable);
}

// The savestate, netplay, self-check and rewind polls, and the pending exit
// of a soft signal.
void state_polls(CPUState *cpu, uint32_t pc) {
    savestate_poll(cpu, pc);
    psx_netplay_poll_snap(cpu, pc);
    psx_selfcheck_poll(cpu, pc);
    psx_rewind_poll(cpu, pc);
    if (g_psx_safe_point_observer) g_psx_safe_point_observer(cpu, pc);
    psx_soft_exit_poll();
}

// The polls of every 16,384th pass.
__attribute__((noinline)) void periodic_polls(CPUState *cpu, uint32_t pc) {
    state_polls(cpu, pc);
    debug_server_poll();
}

inline void fast_maintenance(CPUState *cpu) {
    if (__builtin_expect((++s_fast_maintenance & kPollEvery) == 0, 0))
        periodic_polls(cpu, s_compiled_interrupt_resume_pc);
}

// A deferred thread switch, at a slow evaluation outside handlers: dropped
// when it no longer applies, carried out at a dispatchable pc, else kept.
void try_deferred_switch(CPUState *cpu, uint32_t pc) {
    if (!s_defer_switch_pending || !psx_hle_scheduler_enabled()) return;
    const uint32_t from = s_defer_switch_from, target = s_defer_switch_target;
    if (!from || !target || psx_sched_current_tcb(cpu) != from) {
        s_defer_switch_pending = 0;
        debug_server_log_thread_event(0x21, cpu, from, target, pc);
        return;
    }
    if (!g_in_scheduler_run || !pc || (pc & 3u) || !psx_is_dispatchable(pc) || g_cosim_dirty_pump_site != 0) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) return;
    s_defer_switch_pending = 0;
    psx_sched_save_context(cpu, from, pc);
    psx_sched_set_current_tcb(cpu, target);
    debug_server_log_thread_event(0x20, cpu, from, target, pc);
    g_dirty_interp_active = 0;
    s_compiled_interrupt_resume_pc = 0;
    lower_ls_suppress();  // the jump skips the end of the check
    psx_scheduler_escape_to_thread(target);
}

// The slow evaluation (soft interrupts, a deferred switch, or any check
// inside a handler): outside handlers it also raises due vertical blanks,
// runs the state polls and carries out a deferred switch.
void slow_evaluation(CPUState *cpu) {
    const uint32_t pc = resume_hint();
    s_last_interrupt_check_pc = pc;
    s_last_interrupt_check_cycle = psx_get_cycle_count();
    ++g_ls_suppress_record;
    if ((++total_checks & kPollEvery) == 0) debug_server_poll();
    note_sio_progress();
    if (!in_exception) {
        raise_due_vblanks();
        if (!pending_lines()) psx_idle_note_check(cpu, pc);
        state_polls(cpu, pc);
        try_deferred_switch(cpu, pc);
        ++dispatch_count;
    } else if (!pending_lines()) {
        psx_idle_note_check(cpu, pc);
    }
    if (i_stat != s_ring_last_istat) {
        s_ring_last_istat = i_stat;
        event_ring_record(4, 0);
    }
}

// The evaluation of a pending, unmasked interrupt (the polls on every
// 16,384th).
void evaluation(CPUState *cpu) {
    const uint32_t pc = resume_hint();
    s_last_interrupt_check_pc = pc;
    s_last_interrupt_check_cycle = psx_get_cycle_count();
    ++g_ls_suppress_record;
    if ((++total_checks & kPollEvery) == 0) periodic_polls(cpu, pc);
}

// Whether to deliver now. Outcomes other than "nothing" and
// "deliver" go to the event ring when they change: 1 nested block,
// 2 cooldown, 3 IEc clear, 4 masked.
bool decide_delivery(const CPUState *cpu) {
    ++s_irq_path_eval;
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t p = pending_lines();
    const uint32_t soft = cpu->cop0[PSX_COP0_CAUSE] & sr & kSoftIrqBits;
    int outcome = 0;
    bool deliver = false;
    if (!p && !soft) {
        ++s_skip_none;
    } else {
        if (in_exception) {
            if (exception_nest_depth >= 2) {
                ++g_nestgate_depth;
                outcome = 1;
            } else if (g_rfe_escape_pending) {
                ++g_nestgate_rfepend;
                outcome = 1;
            } else if (g_exc_escape_reason) {
                ++g_nestgate_escreason;
                outcome = 1;
            } else if (!(sr & kSrIEc)) {
                ++g_nestgate_iec;
                outcome = 1;
            }
            if (outcome) {
                ++exception_reentry_blocks;
                ++s_skip_nested;
            }
        }
        if (!outcome && post_exception_cooldown_until) {
            if (psx_get_cycle_count() < post_exception_cooldown_until) {
                outcome = 2;
                ++s_skip_cooldown;
            } else {
                post_exception_cooldown_until = 0;
            }
        }
        if (!outcome && !(sr & kSrIEc)) {
            outcome = 3;
            ++s_skip_sr;
        }
        if (!outcome) {
            if ((p && (sr & kSrIM2)) || soft) {
                deliver = true;
                ++s_need_irq;
            } else {
                outcome = 4;
            }
        }
    }
    if (outcome != s_last_block_outcome) {
        s_last_block_outcome = outcome;
        if (outcome) event_ring_record(2, outcome);
    }
    return deliver;
}

// What a delivery saves and puts back; written before setjmp, only read
// after it.
struct ExcFrame {
    jmp_buf saved_jmpbuf;
    PsxFiber *saved_owner;
    CPUState *saved_cpu;
    uint32_t saved_pending_jump;
    uint32_t saved_in_exception;
    uint32_t saved_real_epc;
    int saved_interp_active;
    int cleared_safe_resume;
    uint32_t saved_safe_resume_pc;
    int saved_dispatch_depth;
    int saved_exec_phase;
    int saved_bb_defer;
    uint32_t regs[32];
    uint32_t hi, lo;
    uint32_t sr_before;
    uint32_t istat_entry;
    uint32_t epc;
    uint32_t tcb_before;
};

inline void restore_registers(CPUState *cpu, const ExcFrame &f) {
    std::memcpy(cpu->gpr, f.regs, sizeof f.regs);
    cpu->hi = f.hi;
    cpu->lo = f.lo;
}

// Whether the registers of before the exception come back, by the mode of
// PSX_SAME_THREAD_RESTORE (-1: mode 3 under netplay or the self-check, else
// mode 1): 0 no, 1 restore, 2 top-level continuation (restore, and resume
// where a fresh top-level resume stood).
int register_restore_rule(uint32_t reason, uint32_t epc, bool same_pc, bool same_thread) {
    const bool sentinel = epc == PSX_EXC_SENTINEL_EPC;
    const bool returned = reason == 1 || reason == 2;
    int mode = same_thread_restore_mode();
    if (mode < 0) mode = (psx_netplay_active() || psx_selfcheck_enabled()) ? 3 : 1;
    switch (mode) {
    case 0:
        if (sentinel && same_thread && returned) return 2;
        return reason == 3 ? 1 : 0;
    case 2:
        if (reason == 3) return 1;
        if (epc == 0) return 0;
        if (sentinel && same_thread && returned) return 2;
        return (same_pc && same_thread) ? 1 : 0;
    case 3:
        if (returned) {
            if (sentinel && same_thread) return 2;
            return same_thread ? 1 : 0;
        }
        return reason == 3 ? 1 : 0;
    default:  // 1
        if (reason == 3) return 1;
        if (epc == 0) return 0;
        if (sentinel && same_thread && returned) return 2;
        return same_pc ? 1 : 0;
    }
}

PSX_NORETURN void deferred_exception_longjmp(int status) {
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    if (!on_owner_fiber()) {
        // The owner performs the jump when it resumes.
        g_pending_exception_longjmp = (uint32_t)status;
        psx_fiber_switch(g_exception_owner_fiber);
        trap_crash("exception escape: the handler's fiber did not take its jump");
    }
    longjmp(exception_jmpbuf, status);
}

// Exception entry, the handler nested inside, and what follows its end.
__attribute__((noinline)) void deliver_exception(CPUState *cpu) {
    ExcFrame f;
    const uint32_t p = pending_lines();
    const uint32_t candidate = resume_hint();
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];

    // 1. Records.
    event_ring_record_aux(1, 0, candidate);
    ++g_irq_deliver_count;
    if (p & (1u << PSX_IRQ_VBLANK)) ++g_vblank_deliver_count;
    if (p & (1u << PSX_IRQ_CDROM)) ++g_cdrom_deliver_count;
    const uint64_t seq = g_irqctx_seq++;
    PsxIrqCtxRecord *const rec = &g_irqctx_ring[seq & (PSX_IRQCTX_RING_SIZE - 1)];
    std::memset(rec, 0, sizeof *rec);
    rec->seq = seq;
    rec->cycle = psx_get_cycle_count();
    rec->frame = (uint32_t)s_frame_count;
    rec->i_stat = i_stat;
    rec->i_mask = i_mask;
    rec->sr = sr;
    rec->word_79d44 = cpu->read_word ? cpu->read_word(0x80079D44u) : 0;
    rec->cdrom_dma_active = dma_cdrom_transfer_active() ? 1u : 0u;
    rec->vblank_pending = p & 1u;
    rec->dma_exec_depth = (uint32_t)g_dma_exec_depth;
    rec->candidate_pc = candidate;
    rec->v0_entry = cpu->gpr[2];
    rec->v1_entry = cpu->gpr[3];
    rec->ra_entry = cpu->gpr[31];
    rec->sp_entry = cpu->gpr[29];
    rec->pump_site = g_cosim_dirty_pump_site;
    ls_note_exception_entry();

    // 2. An interrupt exception (ExcCode 0).
    ++exception_nest_depth;
    ++exception_entries_total;
    cpu->cop0[PSX_COP0_CAUSE] &= kCauseExcCodeClear;
    f.saved_in_exception = in_exception;
    in_exception = 1;
    psx_irq_refresh_cause_ip2();
    g_rfe_escape_pending = 0;
    f.istat_entry = i_stat;

    // 3. The KU/IE stack is pushed; the current pair cleared.
    f.sr_before = sr;
    cpu->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);

    // 4. EPC: the resume pc, the pc of a fresh top-level resume, or the
    // sentinel (a NOP at 0x80000048).
    uint32_t epc;
    if (resumable(candidate)) {
        epc = candidate;
        g_exc_escape_reason = 0;
    } else if (psx_scheduler_top_level_resume_active() && resumable(cpu->pc)) {
        epc = cpu->pc;
        g_exc_escape_reason = 0;
    } else {
        psx_host_write_word(PSX_EXC_SENTINEL_EPC, 0);
        epc = PSX_EXC_SENTINEL_EPC;
        g_exc_escape_reason = 3;
    }
    f.epc = epc;
    f.saved_real_epc = g_exception_real_epc;
    cpu->cop0[PSX_COP0_EPC] = epc;
    g_exception_real_epc = epc;
    rec->epc = epc;

    // 5. The registers and the thread of before.
    std::memcpy(f.regs, cpu->gpr, sizeof f.regs);
    f.hi = cpu->hi;
    f.lo = cpu->lo;
    f.tcb_before = psx_sched_current_tcb(cpu);

    // 6. The vector: ROM with BEV, else the LUI/ADDIU pair the BIOS keeps at
    // 0x80000080, whose target register receives it as the pair would.
    uint32_t vector = kRomVector;
    if (!(cpu->cop0[PSX_COP0_SR] & kSrBEV)) {
        uint32_t w0 = cpu->read_word(kRamVectorLui);
        uint32_t w1 = cpu->read_word(kRamVectorLui + 4);
        vector = (w0 << 16) + (uint32_t)(int32_t)(int16_t)(w1 & 0xFFFFu);
        uint32_t rt = (w1 >> 16) & 31u;
        if (rt) cpu->gpr[rt] = vector;
    }

    // 7. Save and set.
    f.saved_owner = g_exception_owner_fiber;
    f.saved_cpu = s_exc_cpu;
    f.saved_pending_jump = g_pending_exception_longjmp;
    g_exception_owner_fiber = psx_fiber_current();
    s_exc_cpu = cpu;
    g_pending_exception_longjmp = 0;
    if (g_psx_call_bail) {
        ++g_psx_bail_anomaly;
        g_psx_call_bail = 0;
    }
    f.saved_interp_active = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    f.cleared_safe_resume = clear_resume_latch_on();
    f.saved_safe_resume_pc = g_dirty_safe_resume_pc;
    if (f.cleared_safe_resume) g_dirty_safe_resume_pc = 0;
    f.saved_dispatch_depth = g_psx_dispatch_depth;
    f.saved_exec_phase = g_exec_phase;
    // Translated levels a jump abandons never leave; the depth comes back.
    f.saved_bb_defer = g_psx_cyc_bb_defer;
    std::memcpy(f.saved_jmpbuf, exception_jmpbuf, sizeof(jmp_buf));
    g_exec_phase = 3;
    g_psx_dispatch_depth = 0;
    ++g_exc_setjmp_epoch;

    // 8. The handler: RFE comes back with 1, a restore-state routine with 2
    // (its dispatch restarts at the pc it left).
    volatile uint32_t target = vector;
    for (;;) {
        int status = setjmp(exception_jmpbuf);
        if (status == 0) {
            psx_dispatch(cpu, target);
            break;
        }
        g_psx_dispatch_depth = 0;
        if (status == 2) {
            ++rec->restore_jumps;
            debug_server_log_restore_event(3, cpu->pc, 2);
            target = cpu->pc;
            continue;
        }
        debug_server_log_restore_event(4, cpu->pc, 1);
        break;
    }

    // 9. Put back.
    g_exception_owner_fiber = f.saved_owner;
    s_exc_cpu = f.saved_cpu;
    g_pending_exception_longjmp = f.saved_pending_jump;
    g_dirty_interp_active = f.saved_interp_active;
    if (f.cleared_safe_resume) g_dirty_safe_resume_pc = f.saved_safe_resume_pc;
    g_psx_dispatch_depth = f.saved_dispatch_depth;
    g_exec_phase = f.saved_exec_phase;
    g_psx_cyc_bb_defer = f.saved_bb_defer;
    std::memcpy(exception_jmpbuf, f.saved_jmpbuf, sizeof(jmp_buf));

    // 10. The registers of before, by the restore rule.
    const uint32_t tcb_after = psx_sched_current_tcb(cpu);
    const uint32_t reason = g_exc_escape_reason;
    const uint32_t exit_pc = cpu->pc;
    const bool same_pc = ((exit_pc ^ f.epc) & 0x1FFFFFFFu) == 0;
    const bool same_thread = f.tcb_before != 0 && f.tcb_before == tcb_after;
    const int rule = register_restore_rule(reason, f.epc, same_pc, same_thread);
    if (rule) restore_registers(cpu, f);
    if (rule == 2 && psx_scheduler_top_level_resume_active() == 0) {
        cpu->pc = 0;
    } else if (rule == 2) {
        if (s_compiled_interrupt_resume_pc) {
            cpu->pc = s_compiled_interrupt_resume_pc;
        } else if (s_last_interrupt_check_pc) {
            cpu->pc = s_last_interrupt_check_pc;
        }
    }
    rec->exit_pc = exit_pc;
    rec->exit_reason = reason;
    rec->same_thread = same_thread ? 1u : 0u;
    rec->restored = rule ? 1u : 0u;
    rec->v0_exit = cpu->gpr[2];
    rec->v1_exit = cpu->gpr[3];
    rec->ra_exit = cpu->gpr[31];

    // 11. A handler that left without RFE gets its KU/IE stack popped.
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    g_exception_real_epc = f.saved_real_epc;
    uint32_t sr_now = cpu->cop0[PSX_COP0_SR];
    if (!(sr_now & kSrIEc)) cpu->cop0[PSX_COP0_SR] = (sr_now & ~0xFu) | ((sr_now >> 2) & 0xFu);

    // 12.
    if (exception_nest_depth > 0) --exception_nest_depth;
    if (!f.saved_in_exception && vblank_due()) catch_up_for_held_vblank();
    in_exception = f.saved_in_exception;

    // 13. Cooldown: long when the handler acknowledged nothing, none around
    // serial-port traffic (bit 7), short otherwise.
    const uint64_t now = psx_get_cycle_count();
    if (pending_lines() && i_stat == f.istat_entry) {
        post_exception_cooldown_until = now + kCooldownNoAck;
    } else if (((f.istat_entry & (1u << PSX_IRQ_SIO)) && !(i_stat & (1u << PSX_IRQ_SIO))) ||
               (i_stat & (1u << PSX_IRQ_SIO))) {
        post_exception_cooldown_until = 0;
    } else {
        post_exception_cooldown_until = now + kCooldownAck;
    }

    // 14.
    lower_ls_suppress();

    // 15. The handler changed the current thread.
    if (exception_nest_depth != 0 || !psx_hle_scheduler_enabled()) return;
    if (!f.tcb_before || !tcb_after || f.tcb_before == tcb_after) return;
    if (psx_read_word(tcb_after & 0x1FFFFFFFu) != PSX_TCB_IN_USE) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) return;
    const uint32_t e = f.epc;
    const bool epc_valid = e && !(e & 3u) && e != PSX_EXC_SENTINEL_EPC && psx_is_dispatchable(e);
    if (defer_switch_on() && (e & 0x1FFFFFFFu) >= 0x10000u && (g_psx_dispatch_depth || g_call_unit_depth) &&
        epc_valid) {
        restore_registers(cpu, f);
        cpu->cop0[PSX_COP0_SR] = f.sr_before;
        cpu->pc = e;
        psx_sched_set_current_tcb(cpu, f.tcb_before);
        s_defer_switch_from = f.tcb_before;
        s_defer_switch_target = tcb_after;
        s_defer_switch_pending = 1;
        s_compiled_interrupt_resume_pc = 0;
        ++s_need_defer;
        debug_server_log_thread_event(0x1F, cpu, f.tcb_before, tcb_after, e);
        return;
    }
    if (!g_in_scheduler_run) return;  // no run loop to carry the switch out
    debug_server_log_thread_event(0x1E, cpu, f.tcb_before, tcb_after, e);
    g_dirty_interp_active = 0;
    s_compiled_interrupt_resume_pc = 0;
    lower_ls_suppress();  // the jump skips the end of the check
    psx_scheduler_escape_to_thread(tcb_after);
}

// Past the fast paths: the slow evaluation (soft interrupts, a deferred
// switch, any check inside a handler) or the evaluation of a pending,
// unmasked interrupt; then the decision, the delivery, the end of the check.
__attribute__((noinline)) void check_evaluate(CPUState *cpu, bool slow, int flush_at_end) {
    if (slow) {
        slow_evaluation(cpu);
    } else {
        evaluation(cpu);
    }
    if (decide_delivery(cpu)) deliver_exception(cpu);
    lower_ls_suppress();
    if (flush_at_end && !s_defer_switch_pending) gpu_vblank_flush_present();
}

// Netplay defers the present to the checks (never active in this build):
// 1 when the present is flushed again at the end, -1 when the check ends at
// once, else 0.
__attribute__((noinline)) int netplay_prelude(CPUState *cpu) {
    int flush_at_end = 0;
    uint32_t hint = resume_hint();
    if (hint) s_last_interrupt_check_pc = hint;
    if (!in_exception && !s_defer_switch_pending) {
        gpu_vblank_flush_present();
        flush_at_end = psx_interrupt_delivery_needed(cpu);
    }
    if (pending_lines() == 1u &&
        (s_last_interrupt_check_pc == 0x8006CD54u || s_last_interrupt_check_pc == 0x800768C8u))
        return -1;
    return flush_at_end;
}

// With nothing pending: the idle skipper's look, true when it moved the
// clock onto an interrupt.
__attribute__((noinline)) bool idle_skip_woke(CPUState *cpu) {
    if (!psx_idle_skip_is_enabled()) return false;
    s_last_interrupt_check_pc = resume_hint();
    s_last_interrupt_check_cycle = psx_get_cycle_count();
    psx_idle_note_check(cpu, s_last_interrupt_check_pc);
    return pending_lines() != 0;
}

}  // namespace

extern "C" {

// ------------------------------------------------ the interrupt controller

void psx_irq_raise(int bit, int source) {
    if ((unsigned)bit > 10u) return;  // eleven lines
    i_stat |= 1u << bit;
    psx_irq_refresh_cause_ip2();
    device_trace_note(bit, source);
}

void psx_irq_refresh_cause_ip2(void) {
    uint32_t *cause = s_cause_ptr;
    if (!cause) return;
    if (i_stat & i_mask & PSX_IRQ_LINES_MASK) {
        *cause |= kCauseIP2;
    } else {
        *cause &= ~kCauseIP2;
    }
}

void psx_irq_set_cause_ptr(uint32_t *cause) {
    s_cause_ptr = cause;
    psx_irq_refresh_cause_ip2();
}

void interrupts_init(void) {
    dispatch_count = 0;
    in_exception = 0;
    exception_nest_depth = 0;
    g_psx_dispatch_depth = 0;
    total_checks = 0;
    s_fast_maintenance = 0;
    post_exception_cooldown_until = 0;
    exception_entries_total = 0;
    exception_reentry_blocks = 0;
    cycles_since_vblank = 0;
    g_vblank_held_for_card = 0;
    i_stat = 0;
    i_mask = 0;
    g_vblank_raise_count = 0;
    s_defer_switch_pending = 0;
    s_defer_switch_from = 0;
    s_defer_switch_target = 0;
    s_compiled_interrupt_resume_pc = 0;
    s_last_interrupt_check_pc = 0;
    s_last_interrupt_check_cycle = UINT64_MAX;
    g_exception_real_epc = 0;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_pending_exception_longjmp = 0;
    g_exception_owner_fiber = nullptr;
    s_exc_cpu = nullptr;
    g_dirty_safe_resume_pc = 0;
    s_ring_last_istat = 0;
    s_last_block_outcome = 0;
    last_sio_seq_seen = sio_get_seq();
    last_sio_progress_cycle = psx_get_cycle_count();
    psx_irq_refresh_cause_ip2();
}

void interrupts_resync_after_restore(void) {
    post_exception_cooldown_until = 0;
    dispatch_count = 0;
    in_exception = 0;
    exception_nest_depth = 0;
    s_defer_switch_pending = 0;
    s_defer_switch_from = 0;
    s_defer_switch_target = 0;
    g_exception_real_epc = 0;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_pending_exception_longjmp = 0;
    s_compiled_interrupt_resume_pc = 0;
    s_last_interrupt_check_pc = 0;
    s_last_interrupt_check_cycle = UINT64_MAX;
    total_checks = 0;
    s_fast_maintenance = 0;
    g_dirty_safe_resume_pc = 0;
    g_ls_suppress_record = 0;
    g_vblank_held_for_card = 0;  // the next service looks again
    last_sio_seq_seen = sio_get_seq();
    last_sio_progress_cycle = psx_get_cycle_count();
    gpu_vblank_clear_deferred_present();
}

// --------------------------------------------------- scheduled events

void interrupts_advance_cycles(uint32_t cycles) {
    cycles_since_vblank += cycles;
    interrupts_service_scheduled_events();
}

void interrupts_service_scheduled_events(void) {
    note_sio_progress();
    if (!in_exception) {
        raise_due_vblanks();
    } else {
        g_vblank_held_for_card = 0;  // no access inside a handler can let a blank go
    }
}

// The service raises a due vertical blank at once, except inside a handler
// (the handler's end brings the service point in) and while card traffic
// holds it (until the hold runs out; a serial event or a register access
// that ends the exchange services on its own).
uint32_t interrupts_cycles_to_vblank(void) {
    const uint32_t period = g_psx_vblank_cycles;
    if (period == 0) return 0xFFFFFFFFu;  // no vertical blank is ever raised
    if (cycles_since_vblank < period) return period - cycles_since_vblank;
    if (in_exception) return 0xFFFFFFFFu;
    return (uint32_t)card_hold_left(psx_get_cycle_count(), period);
}

uint32_t interrupts_get_cycles_since_vblank(void) { return cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(uint32_t cycles) { cycles_since_vblank = cycles; }
uint64_t interrupts_vblank_raise_count(void) { return g_vblank_raise_count; }

uint32_t cycles_to_next_event(void) {
    const uint32_t mask = i_mask;
    uint32_t e = (mask & 1u) ? cycles_to_vblank_phase() : 0xFFFFFFFFu;
    uint32_t d = timers_cycles_to_irq(mask);
    if (d < e) e = d;
    d = cdrom_cycles_to_irq(mask);
    if (d < e) e = d;
    d = dma_cycles_to_irq(mask);
    if (d < e) e = d;
    d = sio_cycles_to_irq(mask);
    if (d < e) e = d;
    return e;
}

void psx_set_midframe_audio_pump(void (*pump)(void)) { s_midframe_audio_pump = pump; }

uint32_t psx_spu_sample_event_cycles_to_next(void) {
    if (!spu_events_enabled()) return 0xFFFFFFFFu;
    return kSpuSampleCycles - (uint32_t)(psx_get_cycle_count() % kSpuSampleCycles);
}

void psx_spu_sample_event_service(void) {
    if (psx_cycle_count % kSpuSampleCycles == 0) ++s_spu_sample_boundaries;
    if (!spu_events_enabled()) return;
    if (psx_get_cycle_count() % kSpuSampleCycles != 0) return;
    ++s_spu_sample_events;
    s_midframe_audio_pump();
}

uint64_t psx_spu_sample_event_count(void) { return s_spu_sample_events; }
uint64_t psx_spu_sample_boundary_count(void) { return s_spu_sample_boundaries; }

// ----------------------------------------------------- interrupt checks

void psx_check_interrupts(CPUState *cpu) {
    if (g_psx_render_pass_active) return;
    psx_cyc_batch_flush();
    psx_check_interrupts_flushed(cpu);
}

void psx_check_interrupts_flushed(CPUState *cpu) {
    ++g_psx_out_of_line_epoch;
    int flush_at_end = 0;
    if (psx_netplay_active()) {
        flush_at_end = netplay_prelude(cpu);
        if (flush_at_end < 0) return;
    }

    ++s_irq_path_entry;
    if (in_exception) {
        if (cpu->cop0[PSX_COP0_SR] & kSrIEc) check_evaluate(cpu, true, flush_at_end);
        return;
    }
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t p = pending_lines();
    const uint32_t soft = cpu->cop0[PSX_COP0_CAUSE] & sr & kSoftIrqBits;
    if (s_defer_switch_pending || (!p && soft)) {
        check_evaluate(cpu, true, flush_at_end);
        return;
    }
    if (p) {
        if ((sr & (kSrIEc | kSrIM2)) == (kSrIEc | kSrIM2)) {
            check_evaluate(cpu, false, flush_at_end);
            return;
        }
        ++s_irq_path_fast_sr;
        fast_maintenance(cpu);
        return;
    }
    // Nothing pending: the idle skipper may move the clock to the next event.
    if (g_idle_skip_enabled != 0 && idle_skip_woke(cpu)) {
        check_evaluate(cpu, false, flush_at_end);
        return;
    }
    ++s_irq_path_fast_none;
    fast_maintenance(cpu);
}

// The full check's road for this case, step for step, less the tests the
// caller made (netplay inactive, no handler, no thread switch, nothing
// pending, no software interrupt, not the polls' turn).
uint32_t psx_check_interrupts_idle_none(CPUState *cpu, uint32_t resume_pc) {
    const uint32_t saved = s_compiled_interrupt_resume_pc;
    s_compiled_interrupt_resume_pc = resume_pc;
    ++g_psx_out_of_line_epoch;
    ++s_irq_path_entry;
    uint32_t answer = PSX_IRQ_PASS_NONE;
    if (psx_idle_skip_is_enabled()) {  // idle_skip_woke
        const uint32_t pc = resume_hint();
        s_last_interrupt_check_pc = pc;
        s_last_interrupt_check_cycle = psx_get_cycle_count();
        const uint64_t skips = g_idle_skip_count;
        psx_idle_note_check_outside_handler(cpu, pc);
        if (g_idle_skip_count != skips) answer |= PSX_IRQ_CALLED;
        if (pending_lines() != 0) {
            check_evaluate(cpu, false, 0);
            s_compiled_interrupt_resume_pc = saved;
            return answer | PSX_IRQ_CALLED;
        }
    }
    ++s_irq_path_fast_none;
    fast_maintenance(cpu);
    s_compiled_interrupt_resume_pc = saved;
    return answer;
}

void psx_check_interrupts_at(CPUState *cpu, uint32_t resume_pc) {
    const uint32_t saved = s_compiled_interrupt_resume_pc;
    s_compiled_interrupt_resume_pc = resume_pc;
    psx_check_interrupts(cpu);
    s_compiled_interrupt_resume_pc = saved;
}

void psx_check_interrupts_at_flushed(CPUState *cpu, uint32_t resume_pc) {
    const uint32_t saved = s_compiled_interrupt_resume_pc;
    s_compiled_interrupt_resume_pc = resume_pc;
    psx_check_interrupts_flushed(cpu);
    s_compiled_interrupt_resume_pc = saved;
}

int psx_interrupts_checked_at_current_cycle(uint32_t pc) {
    return s_last_interrupt_check_cycle == psx_get_cycle_count() &&
           ((s_last_interrupt_check_pc ^ pc) & 0x1FFFFFFFu) == 0;
}

void psx_check_interrupts_dispatch_entry(CPUState *cpu, uint32_t pc) {
    if (psx_interrupts_checked_at_current_cycle(pc)) return;
    psx_check_interrupts_at(cpu, pc);
}

int psx_interrupt_delivery_needed(CPUState *cpu) {
    if (g_psx_render_pass_active) return 0;
    if (s_defer_switch_pending) return 1;
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (!pending_lines() || (sr & (kSrIEc | kSrIM2)) != (kSrIEc | kSrIM2)) return 0;
    if (post_exception_cooldown_until && psx_get_cycle_count() < post_exception_cooldown_until) return 0;
    if (!in_exception) return 1;
    return exception_nest_depth <= 1 && !g_rfe_escape_pending && !g_exc_escape_reason;
}

// ---------------------------------------------------- leaving a handler

uint32_t psx_rfe_mark_escape(void) {
    if (in_exception) {
        ++g_psx_out_of_line_epoch;
        g_rfe_escape_pending = 1;
        if (g_exc_escape_reason != 3) g_exc_escape_reason = 1;
    }
    return in_exception;
}

void psx_rfe_escape_check(CPUState *cpu) {
    if (!g_rfe_escape_pending || !in_exception || cpu->pc == PSX_EXC_SENTINEL_EPC || !on_owner_fiber()) return;
    g_rfe_escape_pending = 0;
    if (g_exc_escape_reason == 3) g_exc_escape_reason = 1;
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    longjmp(exception_jmpbuf, 1);
}

void psx_exception_longjmp(void) {
    if (!in_exception) return;
    debug_server_log_restore_event(2, s_exc_cpu ? s_exc_cpu->pc : 0, 1);
    deferred_exception_longjmp(1);
}

void psx_restore_state_escape(void) {
    if (!in_exception) return;
    debug_server_log_restore_event(1, s_exc_cpu ? s_exc_cpu->pc : 0, 2);
    deferred_exception_longjmp(2);
}

void psx_exception_take_pending_jump(void) {
    if (!in_exception || !g_pending_exception_longjmp || !on_owner_fiber()) return;
    int status = (int)g_pending_exception_longjmp;
    g_pending_exception_longjmp = 0;
    longjmp(exception_jmpbuf, status);
}

int psx_get_in_exception(void) { return (int)in_exception; }

// ---------------------------------------------------- latches, queries

void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
    if (!pc || (pc & 3u)) return;
    s_compiled_interrupt_resume_pc = pc;
    s_last_interrupt_check_pc = pc;
}

void psx_irq_clear_resume_latches(void) {
    s_compiled_interrupt_resume_pc = 0;
    s_last_interrupt_check_pc = 0;
    s_last_interrupt_check_cycle = UINT64_MAX;
}

uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
uint32_t psx_last_irq_check_pc(void) { return s_last_interrupt_check_pc; }
uint32_t psx_compiled_irq_resume_pc(void) { return s_compiled_interrupt_resume_pc; }
uint64_t psx_last_irq_check_cycle(void) { return s_last_interrupt_check_cycle; }
uint64_t psx_interrupt_total_checks(void) { return total_checks; }
uint32_t psx_interrupt_fast_maintenance(void) { return s_fast_maintenance; }
uint32_t psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }
uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }
int psx_exception_nest_depth(void) { return exception_nest_depth; }

int psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
    if (psx_mod_function_entry_active()) return 0;
    const uint32_t site = g_cosim_dirty_pump_site;
    if (site == 0) return 1;
    if (g_psx_dispatch_depth > 1 || !pc || (pc & 3u) || in_exception || g_call_unit_depth) return 0;
    if (((pc ^ g_dirty_safe_resume_pc) & 0x1FFFFFFFu) != 0) return 0;
    return (site >= 1 && site <= 4) || site == 6;
}

int psx_irq_resume_context_snapshot_safe(void) { return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc); }

void psx_get_freeze_diag(uint64_t *total, uint64_t *dispatches, int *in_exc, uint64_t *cooldown_left,
                         uint64_t *entries, uint64_t *reentry_blocks) {
    if (total) *total = total_checks;
    if (dispatches) *dispatches = dispatch_count;
    if (in_exc) *in_exc = (int)in_exception;
    if (cooldown_left) {
        uint64_t now = psx_get_cycle_count();
        *cooldown_left = post_exception_cooldown_until > now ? post_exception_cooldown_until - now : 0;
    }
    if (entries) *entries = exception_entries_total;
    if (reentry_blocks) *reentry_blocks = exception_reentry_blocks;
}

void psx_interrupt_delivery_diag(uint64_t *need_defer, uint64_t *need_irq, uint64_t *skip_none, uint64_t *skip_sr,
                                 uint64_t *skip_cooldown, uint64_t *skip_nested) {
    if (need_defer) *need_defer = s_need_defer;
    if (need_irq) *need_irq = s_need_irq;
    if (skip_none) *skip_none = s_skip_none;
    if (skip_sr) *skip_sr = s_skip_sr;
    if (skip_cooldown) *skip_cooldown = s_skip_cooldown;
    if (skip_nested) *skip_nested = s_skip_nested;
}

void psx_interrupt_check_path_diag(uint64_t *entry, uint64_t *fast_sr, uint64_t *fast_none, uint64_t *total,
                                   uint64_t *eval, uint64_t *delivered) {
    if (entry) *entry = s_irq_path_entry;
    if (fast_sr) *fast_sr = s_irq_path_fast_sr;
    if (fast_none) *fast_none = s_irq_path_fast_none;
    if (total) *total = total_checks;
    if (eval) *eval = s_irq_path_eval;
    if (delivered) *delivered = g_irq_deliver_count;
}

void interrupts_log_last_vblank_irqctx(const char *label) {
    const uint64_t end = g_irqctx_seq;
    const uint64_t begin = end > PSX_IRQCTX_RING_SIZE ? end - PSX_IRQCTX_RING_SIZE : 0;
    const PsxIrqCtxRecord *found = nullptr;
    for (uint64_t s = end; s > begin; --s) {
        const PsxIrqCtxRecord &r = g_irqctx_ring[(s - 1) & (PSX_IRQCTX_RING_SIZE - 1)];
        if (r.vblank_pending) {
            found = &r;
            break;
        }
    }
    if (found) {
        std::fprintf(stderr,
                     "tolvane: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     label ? label : "?", (unsigned long long)found->seq, (unsigned long long)found->cycle,
                     found->restored, found->same_thread, found->exit_reason, found->exit_pc, found->epc,
                     found->v0_exit, found->v0_entry, found->v1_exit, found->v1_entry);
    }
    std::fflush(stderr);
}

uint64_t interrupts_cosim_hash(uint64_t h) {
    uint8_t bytes[13];
    for (int i = 0; i < 4; ++i) bytes[i] = (uint8_t)(cycles_since_vblank >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[4 + i] = (uint8_t)(last_sio_progress_cycle >> (8 * i));
    bytes[12] = (uint8_t)in_exception;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

int interrupts_cosim_dump(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = std::snprintf(buffer, (size_t)size, "cycles_since_vblank=%u last_sio_progress_cycle=%llu in_exception=%u",
                          cycles_since_vblank, (unsigned long long)last_sio_progress_cycle, in_exception);
    return n < 0 ? 0 : (n < size ? n : size - 1);
}

// ------------------------------------------------------------- snapshot

uint32_t interrupts_snapshot_bytes(void) { return INTERRUPTS_SNAPSHOT_BYTES; }

int interrupts_snapshot_write(uint8_t *out, uint32_t size) {
    if (!out || size < INTERRUPTS_SNAPSHOT_BYTES) return 0;
    const uint32_t words[3] = {i_stat, i_mask, cycles_since_vblank};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) out[4 * w + b] = (uint8_t)(words[w] >> (8 * b));
    return 1;
}

int interrupts_snapshot_read(const uint8_t *data, uint32_t size) {
    if (!data || (size != INTERRUPTS_SNAPSHOT_BYTES && size != INTERRUPTS_SNAPSHOT_BYTES_OLD)) return 0;
    uint32_t words[3] = {0, 0, 0};
    for (uint32_t w = 0; w < size / 4; ++w)
        words[w] = (uint32_t)data[4 * w] | ((uint32_t)data[4 * w + 1] << 8) | ((uint32_t)data[4 * w + 2] << 16) |
                   ((uint32_t)data[4 * w + 3] << 24);
    // Eleven interrupt lines: anything above them did not come from the
    // controller; a vblank phase past what the hold of a due blank allows
    // would raise thousands of them at the next service.
    if ((words[0] | words[1]) & ~PSX_IRQ_LINES_MASK) return 0;
    if (words[2] > kMaxCyclesSinceVblank) return 0;
    i_stat = words[0];
    i_mask = words[1];
    cycles_since_vblank = words[2];
    psx_irq_refresh_cause_ip2();
    return 1;
}

}  // extern "C"
