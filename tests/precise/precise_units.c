/* The PB image and the game unit: translated functions written the way the
 * code generator writes them (C11, the runtime header, the body protocol,
 * the slice question at every block start). */
#include "core/dirty_ram_interp.h"
#include "core/psx_bios_backend.h"
#include "core/psx_lockstep.h"
#include "core/psx_runtime.h"

#include "precise_units.h"

/* Runs small guest functions the way translated code does, reached through a BIOS table and a game
   table. A dispatched body raises the cycle-defer count and clears pc, charges its steps, then
   flushes cycles, checks interrupts and stores the next pc before closing the count. If its block
   start is sliced, it jumps straight to that closing, so the pc the slice chose stands. Tests
   steer the bodies through these globals and read pb_obs; pb_reset clears them all. */
PbObs pb_obs;
uint32_t pg_entry_delta;
int pg_entry_leader_hook;
int pb_irq_calls_game;

void pb_reset(void) {
    PbObs zero = {0};
    pb_obs = zero;
    pg_entry_delta = 0;
    pg_entry_leader_hook = 0;
    pb_irq_calls_game = 0;
}

/* A zero pc on arrival means a fresh entry, and only then is the address recorded. Callers drop
   the returned key because their bodies have a single block. */
static uint32_t enter(CPUState *cpu, uint32_t addr) {
    uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    if (key == 0u) g_psx_last_fn_entry = addr;
    return key;
}

/* The block end: flush, the interrupt check, the next pc. */
static void block_end(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    /* Stored after the check because an interrupt handler run there writes pc itself; this block's
       target must be what remains. */
    cpu->pc = next;
}

/* ------------------------------------------------------------- the PB image */

void PB_func_1FC01000(CPUState *cpu) {
    uint32_t sr, epc;
    (void)enter(cpu, PB_IRQ_HANDLER);
    if (g_psx_precise_slice) {
        pb_obs.slice_asked = 1;
        pb_obs.slice_answer = psx_slice_block_impl(cpu, PB_IRQ_HANDLER, 6u, 0);
        if (pb_obs.slice_answer) goto out;
    }
    psx_cyc_step(cpu, 0);
    ++pb_obs.irq_runs;
    pb_obs.irq_epc = cpu->cop0[PSX_COP0_EPC];
    if (pb_irq_calls_game) (void)interp_enter_compiled(cpu, PG_ENTRY);
    g_debug_last_store_pc = PB_IRQ_HANDLER + 4u;
    /* Writing zero acknowledges every line. It must precede the return, or the check in block_end
       could deliver the same interrupt again. */
    cpu->write_word(0x1F801070u, 0u);
    cpu->cop0[PSX_COP0_CAUSE] &= ~0x300u;
    epc = cpu->cop0[PSX_COP0_EPC];
    cpu->gpr[26] = epc;
    sr = cpu->cop0[PSX_COP0_SR];
    /* Bits 2 to 5 drop to 0 to 3 while 4 and 5 stay, so SR 0x404 becomes 0x401 with interrupts on
       again. */
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    (void)psx_rfe_mark_escape();
    block_end(cpu, epc);
out:
    psx_cyc_bb_defer_end();
}

/* A guest call that breaks the calling convention, then back after the
 * SYSCALL with the stack put right. */
void PB_func_1FC00180(CPUState *cpu) {
    uint32_t sp0;
    (void)enter(cpu, PB_SYSCALL_HANDLER);
    psx_cyc_step(cpu, 0);
    ++pb_obs.syscall_runs;
    sp0 = cpu->gpr[29];
    cpu->gpr[31] = PB_SYSCALL_HANDLER + 0x10u;
    psx_dispatch_call(cpu, PG_WILD_SP, cpu->gpr[31]);
    cpu->gpr[29] = sp0;
    /* EPC is the SYSCALL's own address, so adding 4 avoids running it again: 0x80180854 gives
       0x80180858. */
    block_end(cpu, cpu->cop0[PSX_COP0_EPC] + 4u);
    psx_cyc_bb_defer_end();
}

void PB_func_1FC07000(CPUState *cpu) {
    (void)enter(cpu, PB_STOP);
    psx_cyc_step(cpu, 0);
    block_end(cpu, 0u);
    psx_cyc_bb_defer_end();
}

static const PsxDispatchEntry pb_table[3] = {
    {0x1FC00180u, PB_func_1FC00180},
    {0x1FC01000u, PB_func_1FC01000},
    {0x1FC07000u, PB_func_1FC07000},
};

static const PsxDispatcherParams pb_params = {
    pb_table, 3u, 0x500u, 0x600u, 0x1FC10000u, 0x1FC10100u, 0x30000u, 0x30100u, 0x1FC18000u, 0u, NULL,
};

static void pb_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&pb_params, cpu, target, 0u); }
static void pb_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&pb_params, cpu, target, return_pc);
}

static const PsxBiosImage pb_image = {
    0x500u, 0x600u, 0x10500u, 0u, 0u, 0x80000u, 0u, 0u, "", "PB", 1,
};

const PsxBiosBackend PB_backend = {&pb_image, pb_dispatch, pb_dispatch_call, NULL, 0u, NULL, 0u};

/* ------------------------------------------------------------ the game unit */

/* addiu v0, zero, 0x600D; jr ra; nop */
void func_80180834(CPUState *cpu) {
    uint32_t next;
    (void)enter(cpu, PG_ENTRY);
    /* Asked before any step or register write, so a sliced block is not charged or executed twice. */
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, PG_ENTRY, 3u, 0)) goto out;
    if (pg_entry_leader_hook) ls_at_leader(PG_ENTRY, cpu);
    psx_cyc_step(cpu, 0x4u);
    cpu->gpr[2] = 0x600Du + pg_entry_delta;
    psx_cyc_step(cpu, 0x80000000u);
    next = cpu->gpr[31];
    psx_cyc_step(cpu, 1u);
    block_end(cpu, next);
out:
    psx_cyc_bb_defer_end();
}

void func_80180840(CPUState *cpu) {
    (void)enter(cpu, PG_WILD_SP);
    psx_cyc_step(cpu, 0x20000000u);
    cpu->gpr[29] -= 0x100u;
    block_end(cpu, 0u);
    psx_cyc_bb_defer_end();
}

/* addiu a0, zero, 0x10; syscall; (then the code the slice leaves to the
 * dispatcher) */
void func_80180850(CPUState *cpu) {
    (void)enter(cpu, PG_SLICED);
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, PG_SLICED, 2u, 1)) goto out;
    block_end(cpu, 0u);  /* never reached: the block is always sliced */
out:
    psx_cyc_bb_defer_end();
}

void pg_block_run(CPUState *cpu, uint32_t delta) {
    ls_at_leader(PG_BLOCK, cpu);
    /* The mask matches the registers used, one bit each: bits 4 and 8 for a0 and t0, then 0x200,
       bit 9, for t1. */
    psx_cyc_step(cpu, 0x110u);
    g_debug_last_store_pc = PG_BLOCK;
    /* t0 itself stays as it was, so a non-zero delta shows up only in the stored word. */
    cpu->write_word(cpu->gpr[4], cpu->gpr[8] + delta);
    psx_cyc_step(cpu, 0x200u);
    cpu->gpr[9] += 1u;
    psx_cyc_step(cpu, 0);
    psx_cyc_step(cpu, 0);
    block_end(cpu, PG_NEXT);
    ls_at_leader(PG_NEXT, cpu);
}

/* C has no zero-length arrays, hence one NULL slot; the count of 0 keeps it from being used. */
const PsxBiosBackend *const psx_bios_builtin_registry[1] = {NULL};
const uint32_t psx_bios_builtin_registry_count = 0;

const uint32_t k_psx_game_text_lo = 0x180000u;
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;

const PsxGameDispatchEntry k_psx_game_dispatch[3] = {
    {PG_ENTRY, 0u, 0u, 1u, func_80180834},
    {PG_WILD_SP, 0u, 1u, 1u, func_80180840},
    {PG_SLICED, 0u, 2u, 1u, func_80180850},
};
const uint32_t k_psx_game_dispatch_count = 3;
/* The slot is the word offset from the index base and the value is the table position plus one,
   leaving 0 for no entry. PG_SLICED lies 0x1C bytes in, so slot 7 holds 3. */
const uint16_t k_psx_game_dispatch_index[8065] = {[0] = 1, [3] = 2, [7] = 3};
const uint32_t k_psx_game_dispatch_index_count = 8065;
const PsxGameCodeRange k_psx_game_code_ranges[3] = {{PG_ENTRY, 0xCu}, {PG_WILD_SP, 0x8u}, {PG_SLICED, 0x18u}};
const uint32_t k_psx_game_code_range_count = 3;
