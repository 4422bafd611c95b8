/* The XB image: translated functions written the way the code generator
 * writes them (C11, the runtime header, the body protocol), plus the
 * controller's and the scheduler's headers for the probes. */
#include "core/psx_runtime.h"

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/traps.h"
#include "exc_units.h"

XbObs xb_obs;
int xb_handler_mode;
uint32_t xb_handler_sr;
uint32_t xb_switch_to;

uint32_t xb_tcb_a, xb_tcb_b;
int xb_switches, xb_switch_limit, xb_done;
XbThreadProbe xb_probe_a, xb_probe_b;

int xb_soak_rounds;
int xb_soak_modes[4];
int xb_soak_mode_count;
int xb_soak_delivered;
int xb_soak_depth_mismatch;
int xb_soak_defer_mismatch;
uintptr_t xb_soak_worker_frame;

int xb_chain_started;

int xb_long_blocks;
uint32_t xb_long_block_cycles;

uint32_t xb_charge_cycles;
int xb_charge_via_acc;

void xb_reset(void) {
    XbObs zero = {0};
    XbThreadProbe none = {0};
    xb_obs = zero;
    xb_handler_mode = XB_ACK_ALL;
    xb_handler_sr = 0;
    xb_switch_to = 0;
    xb_tcb_a = xb_tcb_b = 0;
    xb_switches = 0;
    xb_switch_limit = 0;
    xb_done = 0;
    xb_probe_a = none;
    xb_probe_b = none;
    xb_soak_rounds = 0;
    xb_soak_mode_count = 0;
    xb_soak_delivered = 0;
    xb_soak_depth_mismatch = 0;
    xb_soak_defer_mismatch = 0;
    xb_soak_worker_frame = 0;
    xb_chain_started = 0;
    xb_long_blocks = 0;
    xb_long_block_cycles = 0;
    xb_charge_cycles = 0;
    xb_charge_via_acc = 0;
}

/* Entry: the resume key, one level deeper. */
static uint32_t enter(CPUState *cpu, uint32_t addr) {
    uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    if (key == 0u) g_psx_last_fn_entry = addr;
    return key;
}

/* Block end: flush, interrupt check, next pc; then leave the level. */
static void leave(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    cpu->pc = next;
    psx_cyc_bb_defer_end();
}

/* RFE: the KU/IE stack pops (bits 0-3 take bits 2-5). */
static void rfe(CPUState *cpu) {
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    (void)psx_rfe_mark_escape();
}

/* sw $zero-lane acknowledge: every line written 0 is cleared. */
static void acknowledge(CPUState *cpu, uint32_t lines) {
    g_debug_last_store_pc = 0xBFC01020u;
    cpu->write_word(0x1F801070u, ~lines & 0x7FFu);
}

static void note_frame(uintptr_t frame) {
    xb_obs.handler_frame = frame;
    if (!xb_obs.handler_frame_min || frame < xb_obs.handler_frame_min) xb_obs.handler_frame_min = frame;
    if (frame > xb_obs.handler_frame_max) xb_obs.handler_frame_max = frame;
}

/* The interrupt handler at the default RAM vector's target. */
void XB_func_1FC01000(CPUState *cpu) {
    uint32_t r;
    enter(cpu, XB_HANDLER);
    ++xb_obs.handler_runs;
    xb_obs.epc = cpu->cop0[PSX_COP0_EPC];
    xb_obs.sr = cpu->cop0[PSX_COP0_SR];
    xb_obs.cause = cpu->cop0[PSX_COP0_CAUSE];
    xb_obs.k0 = cpu->gpr[26];
    xb_obs.at = cpu->gpr[1];
    xb_obs.in_exception = psx_get_in_exception();
    note_frame((uintptr_t)__builtin_frame_address(0));
    psx_icache_fetch(cpu, XB_HANDLER);
    psx_cyc_step(cpu, 1u << 26);
    psx_cyc_step(cpu, 1u << 27);

    switch (xb_handler_mode) {
    case XB_ACK_NONE:
        break;
    case XB_ACK_SIO:
        acknowledge(cpu, 1u << 7);
        break;
    case XB_ACK_VBLANK:
        acknowledge(cpu, 1u << 0);
        break;
    case XB_CLOBBER:
        acknowledge(cpu, 0x7FFu);
        for (r = 1; r < 32; ++r) cpu->gpr[r] = 0xC0DE0000u | r;
        cpu->hi = 0xC0DEFFFFu;
        cpu->lo = 0xC0DEEEEEu;
        break;
    case XB_NO_RFE:
        acknowledge(cpu, 0x7FFu);
        cpu->cop0[PSX_COP0_SR] = xb_handler_sr;
        leave(cpu, 0u);
        return;
    case XB_RESTORE_STATE:
        /* A long-jump routine: the block ends, then the escape leaves the
         * function without its exit (the level is abandoned). */
        acknowledge(cpu, 0x7FFu);
        cpu->gpr[31] = XB_HANDLER_RESTART;
        psx_cyc_batch_flush();
        psx_check_interrupts_at(cpu, XB_HANDLER_RESTART);
        cpu->pc = XB_HANDLER_RESTART;
        psx_restore_state_escape();
        psx_cyc_bb_defer_end(); /* reached only outside a handler */
        return;
    case XB_NESTED:
        if (xb_obs.handler_runs == 1) {
            /* Save EPC, enable interrupts, and end a block with one pending:
             * the nested run takes it; then restore EPC as the BIOS does. */
            uint32_t epc = cpu->cop0[PSX_COP0_EPC];
            acknowledge(cpu, 1u);
            cpu->cop0[PSX_COP0_SR] |= 1u;
            i_mask |= 1u << 2;
            psx_irq_raise(2, 0);
            psx_cyc_batch_flush();
            psx_check_interrupts_at(cpu, XB_HANDLER + 0x40u);
            xb_obs.outer_resumed = 1;
            cpu->cop0[PSX_COP0_SR] &= ~1u;
            cpu->cop0[PSX_COP0_EPC] = epc;
        } else {
            xb_obs.inner_nest_depth = psx_exception_nest_depth();
            xb_obs.inner_epc = cpu->cop0[PSX_COP0_EPC];
            acknowledge(cpu, 0x7FFu);
        }
        break;
    case XB_SWITCH_THREAD:
        acknowledge(cpu, 0x7FFu);
        psx_sched_set_current_tcb(cpu, xb_switch_to);
        break;
    case XB_LONG: {
        int b;
        acknowledge(cpu, 0x7FFu);
        for (b = 0; b < xb_long_blocks; ++b) {
            psx_cyc_charge(xb_long_block_cycles);
            psx_cyc_batch_flush();
            psx_check_interrupts_at(cpu, XB_HANDLER + 0x20u);
        }
        xb_obs.long_vblank_distance = interrupts_cycles_to_vblank();
        break;
    }
    default:
        acknowledge(cpu, 0x7FFu);
        break;
    }
    /* rfe in the delay slot of jr k0 (k0 = EPC, as the BIOS loads it). */
    psx_cyc_step(cpu, 1u << 26);
    rfe(cpu);
    leave(cpu, cpu->cop0[PSX_COP0_EPC]);
}

/* Where a restore-state escape restarts the handler. */
void XB_func_1FC01100(CPUState *cpu) {
    enter(cpu, XB_HANDLER_RESTART);
    ++xb_obs.restart_runs;
    psx_cyc_step(cpu, 0u);
    rfe(cpu);
    leave(cpu, cpu->cop0[PSX_COP0_EPC]);
}

/* The ROM vector (SR.BEV set). */
void XB_func_1FC00180(CPUState *cpu) {
    enter(cpu, XB_BEV_HANDLER);
    ++xb_obs.bev_runs;
    xb_obs.epc = cpu->cop0[PSX_COP0_EPC];
    xb_obs.k0 = cpu->gpr[26];
    acknowledge(cpu, 0x7FFu);
    rfe(cpu);
    leave(cpu, cpu->cop0[PSX_COP0_EPC]);
}

/* A handler reached through LUI/ADDIU with a negative low half. */
void XB_func_1FC08000(CPUState *cpu) {
    enter(cpu, XB_HANDLER_FAR);
    ++xb_obs.far_runs;
    xb_obs.k0 = cpu->gpr[26];
    xb_obs.at = cpu->gpr[1];
    acknowledge(cpu, 0x7FFu);
    rfe(cpu);
    leave(cpu, cpu->cop0[PSX_COP0_EPC]);
}

/* Code at the RAM vector 0x80000080, run by syscall exceptions: notes what
 * it was given and stops. */
void XB_func_00000080(CPUState *cpu) {
    enter(cpu, XB_RAM_VECTOR);
    ++xb_obs.ram_vector_runs;
    xb_obs.ram_vector_epc = cpu->cop0[PSX_COP0_EPC];
    xb_obs.ram_vector_cause = cpu->cop0[PSX_COP0_CAUSE];
    xb_obs.ram_vector_sr = cpu->cop0[PSX_COP0_SR];
    leave(cpu, 0u);
}

void XB_func_1FC07000(CPUState *cpu) {
    enter(cpu, XB_RUN_ONCE);
    ++xb_obs.run_once_runs;
    xb_obs.run_once_clock = psx_get_cycle_count();
    xb_obs.run_once_acc_attached = g_psx_cyc_local_acc != 0;
    leave(cpu, 0u);
}

/* A thread whose first block charges xb_charge_cycles and then, in its
 * middle, calls ChangeThread to xb_switch_to (li a0, 3; move a1, ...;
 * syscall), with ra at its resume point. With xb_charge_via_acc the cycles
 * go into an accumulator in this frame, which the function lets go on every
 * way out it lives to see. Back at the resume point it stops. */
void XB_func_1FC09000(CPUState *cpu) {
    uint32_t acc = 0;
    uint32_t key = enter(cpu, XB_CHARGE_THREAD);
    if ((key & 0x1FFFFFFFu) == (XB_CHARGE_THREAD_RESUME & 0x1FFFFFFFu)) {
        ++xb_obs.charge_resumes;
        leave(cpu, 0u);
        return;
    }
    if (xb_charge_via_acc) g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(xb_charge_cycles);
    xb_obs.charge_clock = psx_get_cycle_count();
    cpu->gpr[4] = 3u;
    cpu->gpr[5] = xb_switch_to;
    cpu->gpr[31] = XB_CHARGE_THREAD_RESUME;
    cpu->pc = XB_CHARGE_THREAD + 8u;
    if (psx_syscall(cpu)) {
        if (g_psx_cyc_local_acc == &acc) {
            psx_cyc_batch_flush();
            g_psx_cyc_local_acc = 0;
        }
        psx_cyc_bb_defer_end();
        return;
    }
    if (g_psx_cyc_local_acc == &acc) {
        psx_cyc_batch_flush();
        g_psx_cyc_local_acc = 0;
    }
    cpu->pc = 0u;
    leave(cpu, cpu->gpr[31]);
}
void XB_func_1FC09000_cont_BFC09010(CPUState *cpu) {
    cpu->pc = XB_CHARGE_THREAD_RESUME;
    XB_func_1FC09000(cpu);
}

/* A thread whose first block end takes an interrupt. */
void XB_func_1FC05000(CPUState *cpu) {
    enter(cpu, XB_IRQ_THREAD);
    psx_cyc_step(cpu, 0u);
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, XB_IRQ_THREAD + 0x10u);
    ++xb_obs.irq_thread_blocks;
    psx_cyc_step(cpu, 0u);
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, XB_IRQ_THREAD + 0x20u);
    ++xb_obs.irq_thread_blocks;
    leave(cpu, 0u);
}

static void probe(XbThreadProbe *p, uintptr_t frame) {
    int depth = g_psx_dispatch_depth, defer = g_psx_cyc_bb_defer;
    if (p->resumes++ == 0) {
        p->frame_first = p->frame_min = p->frame_max = frame;
        p->depth_first = p->depth_min = p->depth_max = depth;
        p->defer_first = p->defer_min = p->defer_max = defer;
        return;
    }
    if (frame < p->frame_min) p->frame_min = frame;
    if (frame > p->frame_max) p->frame_max = frame;
    if (depth < p->depth_min) p->depth_min = depth;
    if (depth > p->depth_max) p->depth_max = depth;
    if (defer < p->defer_min) p->defer_min = defer;
    if (defer > p->defer_max) p->defer_max = defer;
}

/* One ping-pong thread: after a resume it counts; then ChangeThread to the
 * other one (li a0, 3; move a1, other; syscall) with ra at its resume
 * point, as the BIOS's ChangeThread stub leaves it. */
static void ping_pong(CPUState *cpu, uint32_t entry, uint32_t resume, uint32_t other, XbThreadProbe *p) {
    uint32_t key = enter(cpu, entry);
    if ((key & 0x1FFFFFFFu) == (resume & 0x1FFFFFFFu)) {
        probe(p, (uintptr_t)__builtin_frame_address(0));
        if (++xb_switches >= xb_switch_limit) xb_done = 1;
    }
    if (xb_done) {
        leave(cpu, 0u);
        return;
    }
    psx_icache_fetch(cpu, entry);
    psx_cyc_step(cpu, 1u << 4);
    cpu->gpr[4] = 3u;
    psx_cyc_step(cpu, 1u << 5);
    cpu->gpr[5] = other;
    cpu->gpr[31] = resume;
    psx_cyc_step(cpu, 0u);
    cpu->pc = entry + 8u;
    if (psx_syscall(cpu)) {
        psx_cyc_bb_defer_end();
        return;
    }
    cpu->pc = 0u;
    leave(cpu, cpu->gpr[31]);
}

void XB_func_1FC02000(CPUState *cpu) { ping_pong(cpu, XB_THREAD_A, XB_THREAD_A_RESUME, xb_tcb_b, &xb_probe_a); }
void XB_func_1FC02000_cont_BFC02010(CPUState *cpu) {
    cpu->pc = XB_THREAD_A_RESUME;
    XB_func_1FC02000(cpu);
}
void XB_func_1FC03000(CPUState *cpu) { ping_pong(cpu, XB_THREAD_B, XB_THREAD_B_RESUME, xb_tcb_a, &xb_probe_b); }
void XB_func_1FC03000_cont_BFC03010(CPUState *cpu) {
    cpu->pc = XB_THREAD_B_RESUME;
    XB_func_1FC03000(cpu);
}

/* A thread of the chain: switches to the TCB in s1 and, when it ever
 * resumes, does it again. */
void XB_func_1FC06000(CPUState *cpu) {
    enter(cpu, XB_CHAIN_THREAD);
    ++xb_chain_started;
    psx_cyc_step(cpu, 1u << 4);
    cpu->gpr[4] = 3u;
    cpu->gpr[5] = cpu->gpr[17];
    cpu->gpr[31] = XB_CHAIN_THREAD;
    cpu->pc = XB_CHAIN_THREAD + 8u;
    if (psx_syscall(cpu)) {
        psx_cyc_bb_defer_end();
        return;
    }
    cpu->pc = 0u;
    leave(cpu, cpu->gpr[31]);
}

/* The soak worker: one interrupt per block end, the handler cycling through
 * its modes. */
void XB_func_1FC04000(CPUState *cpu) {
    int i;
    enter(cpu, XB_SOAK_WORKER);
    xb_soak_worker_frame = (uintptr_t)__builtin_frame_address(0);
    for (i = 0; i < xb_soak_rounds; ++i) {
        int depth, defer, runs;
        xb_handler_mode = xb_soak_modes[i % xb_soak_mode_count];
        psx_cyc_step(cpu, 1u << 2);
        psx_cyc_charge(0x80u); /* past the short cooldown of the last round */
        psx_irq_raise(0, 0);
        depth = g_psx_dispatch_depth;
        defer = g_psx_cyc_bb_defer;
        runs = xb_obs.handler_runs;
        psx_cyc_batch_flush();
        psx_check_interrupts_at(cpu, XB_SOAK_WORKER + 0x10u);
        if (xb_obs.handler_runs != runs) ++xb_soak_delivered;
        if (g_psx_dispatch_depth != depth) ++xb_soak_depth_mismatch;
        if (g_psx_cyc_bb_defer != defer) ++xb_soak_defer_mismatch;
    }
    leave(cpu, 0u);
}

static const PsxDispatchEntry xb_dispatch_table[] = {
    {0x00000080u, XB_func_00000080},
    {0x1FC00180u, XB_func_1FC00180},
    {0x1FC01000u, XB_func_1FC01000},
    {0x1FC01100u, XB_func_1FC01100},
    {0x1FC02000u, XB_func_1FC02000},
    {0x1FC02010u, XB_func_1FC02000_cont_BFC02010},
    {0x1FC03000u, XB_func_1FC03000},
    {0x1FC03010u, XB_func_1FC03000_cont_BFC03010},
    {0x1FC04000u, XB_func_1FC04000},
    {0x1FC05000u, XB_func_1FC05000},
    {0x1FC06000u, XB_func_1FC06000},
    {0x1FC07000u, XB_func_1FC07000},
    {0x1FC08000u, XB_func_1FC08000},
    {0x1FC09000u, XB_func_1FC09000},
    {0x1FC09010u, XB_func_1FC09000_cont_BFC09010},
};

static const PsxDispatcherParams xb_params = {
    xb_dispatch_table, sizeof xb_dispatch_table / sizeof xb_dispatch_table[0],
    0x500u, 0x600u,             /* RAM-kernel keys */
    0x1FC10000u, 0x1FC10100u,   /* their ROM source */
    0x30000u, 0x30100u,         /* the shell window */
    0x1FC18000u, 0u, NULL,
};

static void XB_psx_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&xb_params, cpu, target, 0); }
static void XB_psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&xb_params, cpu, target, return_pc);
}

const PsxBiosImage xb_image = {
    0x500u, 0x600u, 0x10000u, 0x30000u, 0u, 0x80000u, 0x0E1C0DE5u, 0u,
    "2222222222222222222222222222222222222222222222222222222222222222", "TEST-EXC", 1,
};

const PsxBiosBackend XB_backend = {&xb_image, XB_psx_dispatch, XB_psx_dispatch_call, NULL, 0, NULL, 0};
