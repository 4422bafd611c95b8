/* The HB and HN images and the game unit: translated functions written the
 * way the code generator writes them (C11, the runtime header, the body
 * protocol). */
#include "core/psx_runtime.h"

#include "hle_units.h"

extern int g_exec_phase; /* the interpreter's execution phase */

/* One record shared by the units below. Its counters add up across runs until hb_reset, which
   HleWorld's SetUp calls for each case. */
HbObs hb_obs;

void hb_reset(void) {
    HbObs zero = {{0, 0, 0}, 0, 0, 0, 0, 0, 0, 0};
    hb_obs = zero;
}

/* Opens a body and must be paired with leave, which ends the cycle deferral begun here. pc is read
   before it is cleared: zero means a call at the function's start, and only then is addr recorded
   as the last function entered. */
static void enter(CPUState *cpu, uint32_t addr) {
    uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    if (key == 0u) g_psx_last_fn_entry = addr;
}

/* The order matters: the batched cycles are flushed first, so that the interrupt check works from
   an up-to-date clock. Only then does pc name the place to go on from, and the deferral ends last. */
static void leave(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    cpu->pc = next;
    psx_cyc_bb_defer_end();
}

/* The kernel's call tables at 0xA0, 0xB0 and 0xC0 (translated): v0 =
 * HB_BIOS_RESULT, jr ra. */
static void call_table(CPUState *cpu, uint32_t addr, int which) {
    enter(cpu, addr);
    /* The table addresses are physical; setting the top bit gives the cached view, so 0xA0 is
       fetched as 0x800000A0. */
    psx_icache_fetch(cpu, 0x80000000u | addr);
    psx_cyc_step(cpu, 0x80000000u);
    ++hb_obs.table_runs[which];
    cpu->gpr[2] = HB_BIOS_RESULT;
    leave(cpu, cpu->gpr[31]);
}

void HB_func_000000A0(CPUState *cpu) { call_table(cpu, 0xA0u, 0); }
void HB_func_000000B0(CPUState *cpu) { call_table(cpu, 0xB0u, 1); }
void HB_func_000000C0(CPUState *cpu) { call_table(cpu, 0xC0u, 2); }

/* lui t0, 0x8010 / lw t1, 0(t0) / addiu t1, t1, 1 / sw t1, 0(t0) /
 * li v0, 0x1111 / jr ra. */
void HB_func_1FC02000(CPUState *cpu) {
    /* Read again after leave, whose flush puts the batched charges on the clock; stopping earlier
       could miss them. */
    const uint64_t start = psx_get_cycle_count();
    uint32_t count;
    enter(cpu, HB_HANDLER);
    ++hb_obs.handler_runs;
    hb_obs.handler_ra = cpu->gpr[31];
    hb_obs.handler_phase = g_exec_phase;
    hb_obs.handler_sp = cpu->gpr[29];
    psx_icache_fetch(cpu, HB_HANDLER);
    /* The masks in this body match the registers of the instructions above: 0x100 is bit 8 for t0,
       0x200 is bit 9 for t1, 0x300 both, and 0x4 is bit 2 for v0. */
    psx_cyc_step(cpu, 0x100u);
    psx_icache_fetch(cpu, HB_HANDLER + 4u);
    count = psx_cyc_load_word(cpu, HB_HANDLER_COUNT, 9u, 0x100u);
    psx_icache_fetch(cpu, HB_HANDLER + 8u);
    psx_cyc_step(cpu, 0x200u);
    cpu->gpr[9] = count + 1u;
    psx_icache_fetch(cpu, HB_HANDLER + 12u);
    psx_cyc_step(cpu, 0x300u);
    /* Set before the write, so that whatever looks at it during the store finds the address of the
       sw, 0xBFC0200C. */
    g_debug_last_store_pc = HB_HANDLER + 12u;
    cpu->write_word(HB_HANDLER_COUNT, cpu->gpr[9]);
    psx_icache_fetch(cpu, HB_HANDLER + 16u);
    psx_cyc_step(cpu, 0x4u);
    cpu->gpr[2] = 0x1111u;
    psx_icache_fetch(cpu, HB_HANDLER + 20u);
    psx_cyc_step(cpu, 0x80000001u);
    leave(cpu, cpu->gpr[31]);
    hb_obs.handler_cycles += psx_get_cycle_count() - start;
}

/* The boot shell: v0 = HB_SHELL_RESULT, back to ra. */
void HB_func_1FC18000(CPUState *cpu) {
    /* The function is named by its ROM address but runs from the RAM copy, so entry and fetch use
       0x80030000. */
    enter(cpu, HB_SHELL_ENTRY);
    psx_icache_fetch(cpu, HB_SHELL_ENTRY);
    psx_cyc_step(cpu, 0x4u);
    ++hb_obs.shell_runs;
    cpu->gpr[2] = HB_SHELL_RESULT;
    leave(cpu, cpu->gpr[31]);
}

/* Keyed by physical address: HB_HANDLER 0xBFC02000 is found as 0x1FC02000. The shell is listed
   under its ROM address, to which the window in hb_params leads from RAM 0x30000. The count in
   hb_params must follow the length of this array. */
static const PsxDispatchEntry hb_table[5] = {
    {0x000000A0u, HB_func_000000A0}, {0x000000B0u, HB_func_000000B0}, {0x000000C0u, HB_func_000000C0},
    {0x1FC02000u, HB_func_1FC02000}, {0x1FC18000u, HB_func_1FC18000},
};

/* The shell window is RAM 0x30000-0x300FF, copied from ROM 0x1FC18000. */
static const PsxDispatcherParams hb_params = {
    hb_table, 5u, 0x500u, 0x600u, 0x1FC10000u, 0x1FC10100u, 0x30000u, 0x30100u, 0x1FC18000u, 0u, NULL,
};

/* A plain jump passes 0 as its return address; the call form below passes the real one. */
static void hb_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&hb_params, cpu, target, 0u); }
static void hb_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&hb_params, cpu, target, return_pc);
}

static const PsxBiosImage hb_image = {
    0x500u, 0x600u, 0x10500u, 0x30000u, HB_EVENT_RETURN, 0x80000u, 0u, 0u, "", "HB-BIOS", 1,
};
/* Zero in both anchor fields means the image has neither a shell entry nor a DeliverEvent return. */
static const PsxBiosImage hn_image = {
    0x500u, 0x600u, 0x10500u, 0u, 0u, 0x80000u, 0u, 0u, "", "HN-BIOS", 0,
};

const PsxBiosBackend HB_backend = {&hb_image, hb_dispatch, hb_dispatch_call, NULL, 0u, NULL, 0u};
/* Shares HB's dispatchers, so the translated code is the same and only the image record differs. */
const PsxBiosBackend HN_backend = {&hn_image, hb_dispatch, hb_dispatch_call, NULL, 0u, NULL, 0u};

/* C has no empty arrays, hence one NULL that the count of 0 keeps out of use. HleWorld registers
   HB and HN itself. */
const PsxBiosBackend *const psx_bios_builtin_registry[1] = {NULL};
const uint32_t psx_bios_builtin_registry_count = 0;

/* ------------------------------------------------------------ the game unit */

void func_80180840(CPUState *cpu) {
    enter(cpu, HG_QUERY_FUNC);
    psx_icache_fetch(cpu, HG_QUERY_FUNC);
    psx_cyc_step(cpu, 0x4u);
    ++hb_obs.query_runs;
    cpu->gpr[2] = HG_QUERY_RESULT;
    leave(cpu, cpu->gpr[31]);
}

/* The upper bound is inclusive: 0x180000 to 0x18AFFF is 0xB000 bytes, the size of the text image
   HleWorld registers. */
const uint32_t k_psx_game_text_lo = 0x180000u;
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;

const PsxGameDispatchEntry k_psx_game_dispatch[1] = {{HG_QUERY_FUNC, 0u, 0u, 1u, func_80180840}};
const uint32_t k_psx_game_dispatch_count = 1;
/* One slot per instruction word from the index base: (0x80180840 - 0x80180834) / 4 = 3. The value
   is the entry's position plus one, which leaves 0 for slots without a function. */
const uint16_t k_psx_game_dispatch_index[8065] = {[3] = 1}; /* slot 3: 0x80180840 */
const uint32_t k_psx_game_dispatch_index_count = 8065;
const PsxGameCodeRange k_psx_game_code_ranges[1] = {{HG_QUERY_FUNC, 0x10u}};
const uint32_t k_psx_game_code_range_count = 1;
