/* The IB image and the game unit: translated functions written the way the
 * code generator writes them (C11, the runtime header, the body protocol). */
#include "core/psx_runtime.h"

#include "interp_units.h"

/* Each function here acts as one piece of translated guest code. enter takes the entry key out of
   cpu->pc and opens a deferred cycle scope, the body charges its step and changes registers or
   ib_obs, and leave settles the cycles, checks for interrupts and publishes the next pc. A next pc
   of 0 ends the run. The tables tie the functions to guest addresses for the dispatcher. The
   globals outlive a run, so ib_reset has to come before each test's own settings. */
IbObs ib_obs;
int ig_callee_mode;
uint32_t ib_irq_flag_addr;

void ib_reset(void) {
    IbObs zero = {0};
    ib_obs = zero;
    ig_callee_mode = IG_RETURN_TO_RA;
    ib_irq_flag_addr = 0;
}

/* Zeroes pc once the key is taken. Only key 0, an entry at the top, updates g_psx_last_fn_entry.
   The increment is undone by psx_cyc_bb_defer_end in leave, so every enter needs one leave. */
static uint32_t enter(CPUState *cpu, uint32_t addr) {
    uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    if (key == 0u) g_psx_last_fn_entry = addr;
    return key;
}

/* The flush comes first so that the interrupt check sees the cycles this body has run up. pc is
   stored after the check, so next replaces whatever the check left there. */
static void leave(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    cpu->pc = next;
    psx_cyc_bb_defer_end();
}

/* Overwrites the previous record, so only the last exception is kept while the run counters add
   up. cop0[8] is BadVaddr. */
static void record(CPUState *cpu) {
    ib_obs.epc = cpu->cop0[PSX_COP0_EPC];
    ib_obs.cause = cpu->cop0[PSX_COP0_CAUSE];
    ib_obs.badvaddr = cpu->cop0[8];
    ib_obs.sr = cpu->cop0[PSX_COP0_SR];
}

/* mfc0 k0, EPC ... : records, then stops the run (pc = 0). */
void IB_func_1FC00180(CPUState *cpu) {
    (void)enter(cpu, IB_BEV_VECTOR);
    psx_cyc_step(cpu, 0);
    ++ib_obs.bev_runs;
    record(cpu);
    leave(cpu, 0u);
}

void IB_func_1FC07000(CPUState *cpu) {
    (void)enter(cpu, IB_RECORD_STOP);
    psx_cyc_step(cpu, 0);
    ++ib_obs.record_runs;
    record(cpu);
    leave(cpu, 0u);
}

/* sw zero, I_STAT (every line acknowledged); the software interrupt bits
 * cleared in Cause; the flag stored when asked for; RFE; jr k0 (k0 = EPC). */
void IB_func_1FC01000(CPUState *cpu) {
    uint32_t sr, epc;
    (void)enter(cpu, IB_IRQ_HANDLER);
    psx_cyc_step(cpu, 0);
    ++ib_obs.irq_runs;
    /* Cause and I_STAT must be sampled before the lines below clear their pending bits. */
    ib_obs.irq_epc = cpu->cop0[PSX_COP0_EPC];
    ib_obs.irq_cause = cpu->cop0[PSX_COP0_CAUSE];
    ib_obs.irq_istat = cpu->read_word(0x1F801070u);
    g_debug_last_store_pc = IB_IRQ_HANDLER + 4u;
    cpu->write_word(0x1F801070u, 0u);
    /* Bits 8 and 9 live in Cause itself, so the I_STAT store cannot clear them. */
    cpu->cop0[PSX_COP0_CAUSE] &= ~0x300u;
    if (ib_irq_flag_addr) {
        g_debug_last_store_pc = IB_IRQ_HANDLER + 8u;
        cpu->write_word(ib_irq_flag_addr, 1u);
    }
    epc = cpu->cop0[PSX_COP0_EPC];
    cpu->gpr[26] = epc;
    sr = cpu->cop0[PSX_COP0_SR];
    /* RFE pops the mode stack: bits 5..2 move to 3..0 and bits 5..4 stay. SR 0x404 becomes 0x401,
       which enables interrupts again before leave checks for them. */
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    (void)psx_rfe_mark_escape();
    leave(cpu, epc);
}

void IB_func_1FC02000(CPUState *cpu) {
    (void)enter(cpu, IB_RETURN_TO_RA);
    /* Mask bit 3 names v1, which the body writes; the callee's 0x4 names v0 in the same way. */
    psx_cyc_step(cpu, 0x8u);
    ++ib_obs.bios_call_runs;
    cpu->gpr[3] = 0xCA11u;
    leave(cpu, cpu->gpr[31]);
}

static const PsxDispatchEntry ib_table[4] = {
    {0x1FC00180u, IB_func_1FC00180},
    {0x1FC01000u, IB_func_1FC01000},
    {0x1FC02000u, IB_func_1FC02000},
    {0x1FC07000u, IB_func_1FC07000},
};

static const PsxDispatcherParams ib_params = {
    ib_table, 4u, 0x500u, 0x600u, 0x1FC10000u, 0x1FC10100u, 0x30000u, 0x30100u, 0x1FC18000u, 0u, NULL,
};

static void ib_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&ib_params, cpu, target, 0u); }
static void ib_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&ib_params, cpu, target, return_pc);
}

static const PsxBiosImage ib_image = {
    0x500u, 0x600u, 0x10500u, 0u, 0u, 0x80000u, 0u, 0u, "", "IB", 1,
};

const PsxBiosBackend IB_backend = {&ib_image, ib_dispatch, ib_dispatch_call, NULL, 0u, NULL, 0u};

/* ------------------------------------------------------------ the game unit */

void func_80180834(CPUState *cpu) {
    uint32_t next;
    (void)enter(cpu, IG_CALLEE);
    psx_cyc_step(cpu, 0x4u);
    ++ib_obs.callee_runs;
    switch (ig_callee_mode) {
    case IG_STOP_CLEAN:
        cpu->gpr[2] = 0x600Du;
        next = 0u;
        break;
    case IG_STOP_WILD_SP:
        /* From the fixture's sp of 0x801FFF00 this leaves 0x801FFE00. */
        cpu->gpr[29] -= 0x100u;
        next = 0u;
        break;
    default:
        cpu->gpr[2] = 0x600Du;
        next = cpu->gpr[31];
        break;
    }
    leave(cpu, next);
}

/* The count of 0 is what makes the registry empty; the NULL is there because standard C has no
   zero-length arrays. */
const PsxBiosBackend *const psx_bios_builtin_registry[1] = {NULL};
const uint32_t psx_bios_builtin_registry_count = 0;

const uint32_t k_psx_game_text_lo = 0x180000u;
/* The last byte, inclusive: the window is 0xB000 bytes, the size of the fixture's text image. */
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;

const PsxGameDispatchEntry k_psx_game_dispatch[1] = {{IG_CALLEE, 0u, 0u, 1u, func_80180834}};
const uint32_t k_psx_game_dispatch_count = 1;
const uint16_t k_psx_game_dispatch_index[8065] = {[0] = 1};
const uint32_t k_psx_game_dispatch_index_count = 8065;
const PsxGameCodeRange k_psx_game_code_ranges[1] = {{IG_CALLEE, 0x10u}};
const uint32_t k_psx_game_code_range_count = 1;
