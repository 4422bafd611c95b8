/* The DS image: translated functions written the way the code generator
 * writes them (C11, the runtime header, the body protocol). */
#include "core/psx_runtime.h"

#include "ds_units.h"

DsHandlerObs ds_handler_obs;

/* The interrupt handler: notes the clock and EPC, acknowledges every line
 * (sw to I_STAT), then rfe in the delay slot of jr k0. */
void DS_func_1FC01000(CPUState *cpu) {
    uint32_t sr;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    ++ds_handler_obs.runs;
    ds_handler_obs.clock = psx_get_cycle_count();
    ds_handler_obs.epc = cpu->cop0[PSX_COP0_EPC];
    g_debug_last_store_pc = DS_HANDLER + 8u;
    cpu->write_word(0x1F801070u, 0u);
    sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    (void)psx_rfe_mark_escape();
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, cpu->cop0[PSX_COP0_EPC]);
    cpu->pc = cpu->cop0[PSX_COP0_EPC];
    psx_cyc_bb_defer_end();
}

static const PsxDispatchEntry ds_dispatch_table[] = {
    {0x1FC01000u, DS_func_1FC01000},
};

static const PsxDispatcherParams ds_params = {
    ds_dispatch_table, sizeof ds_dispatch_table / sizeof ds_dispatch_table[0],
    0x500u, 0x600u,           /* RAM-kernel keys */
    0x1FC10000u, 0x1FC10100u, /* their ROM source */
    0x30000u, 0x30100u,       /* the shell window */
    0x1FC18000u, 0u, NULL,
};

static void DS_psx_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&ds_params, cpu, target, 0); }
static void DS_psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&ds_params, cpu, target, return_pc);
}

static const PsxBiosImage ds_image = {
    0x500u, 0x600u, 0x10000u, 0x30000u, 0u, 0x80000u, 0x0D5D5D51u, 0u,
    "3333333333333333333333333333333333333333333333333333333333333333", "TEST-DS", 1,
};

const PsxBiosBackend DS_backend = {&ds_image, DS_psx_dispatch, DS_psx_dispatch_call, NULL, 0, NULL, 0};
