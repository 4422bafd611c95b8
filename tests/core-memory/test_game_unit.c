/* The generated units' side of the tests: the builtin backend list (the
 * bundled one, a null row and an imageless backend that seeding skips, then
 * the retail-like one) and a game unit with four entries in this game's
 * text window and index layout. */
#include "core/psx_runtime.h"

#include "test_units.h"

const PsxBiosBackend *const psx_bios_builtin_registry[4] = {
    &TB_open_backend, NULL, &TB_imageless_backend, &TB_retail_backend,
};
const uint32_t psx_bios_builtin_registry_count = 4;

uint32_t tg_last_resume_key;

static void game_function(CPUState *cpu, uint32_t addr) {
    tg_last_resume_key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    g_psx_last_fn_entry = addr;
    if (tb_log_count < TB_LOG_MAX) tb_log[tb_log_count++] = addr;
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, cpu->gpr[31]);
    cpu->pc = cpu->gpr[31];
    psx_cyc_bb_defer_end();
}

void func_80180834(CPUState *cpu) { game_function(cpu, TG_FIRST); }
void func_80180900(CPUState *cpu) { game_function(cpu, TG_SECOND); }
void func_80180B00(CPUState *cpu) { game_function(cpu, TG_NO_RANGES); }

const uint32_t k_psx_game_text_lo = 0x180000u;
const uint32_t k_psx_game_text_hi = 0x18AFFFu;
const uint32_t k_psx_game_index_base = 0x80180834u;

const PsxGameDispatchEntry k_psx_game_dispatch[4] = {
    {TG_FIRST, 0u, 0u, 1u, func_80180834},
    {TG_RESUME, TG_RESUME, 0u, 1u, func_80180834},
    {TG_SECOND, 0u, 1u, 2u, func_80180900},
    {TG_NO_RANGES, 0u, 3u, 0u, func_80180B00},
};
const uint32_t k_psx_game_dispatch_count = 4;

#define SLOT(a) [((a) - 0x80180834u) / 4u]
const uint16_t k_psx_game_dispatch_index[8065] = {
    SLOT(TG_FIRST) = 1, SLOT(TG_RESUME) = 2, SLOT(TG_SECOND) = 3, SLOT(TG_NO_RANGES) = 4,
};
const uint32_t k_psx_game_dispatch_index_count = 8065;

const PsxGameCodeRange k_psx_game_code_ranges[3] = {
    {TG_FIRST, 0x40u},
    {TG_SECOND, 0x10u},
    {0x80180A00u, 0x10u},
};
const uint32_t k_psx_game_code_range_count = 3;
