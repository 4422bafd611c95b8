/* A translated unit as the code generator writes them: C11, built with
 * -Wall -Wextra -Werror -pedantic, including only the runtime header. It
 * holds one hand-written function following the body protocol, a table of
 * every runtime entry point the header declares (so the link proves each
 * one exists), and the CPUState layout as C sees it. */
#include "core/psx_runtime.h"

#include "translated_unit.h"

/* Guest code at 0x80010000:
 *   80010000  lw    t0, 0(a0)
 *   80010004  nop
 *   80010008  addiu t1, t0, 1
 *   8001000C  mult  t1, a1
 *   80010010  mflo  v0
 *   80010014  jr    ra
 *   80010018  nop
 */
void func_80010000(CPUState *cpu) {
    cpu->pc = 0; /* no resume points: any key runs from the entry */
    ++g_psx_cyc_bb_defer;
    g_psx_last_fn_entry = 0x80010000u;

    psx_icache_fetch(cpu, 0x80010000u);
    cpu->gpr[8] = psx_cyc_load_word(cpu, cpu->gpr[4], 8, 1u << 4);
    psx_cyc_step(cpu, 1u);
    psx_cyc_step(cpu, (1u << 8) | (1u << 9));
    cpu->gpr[9] = cpu->gpr[8] + 1u;
    psx_cyc_step(cpu, (1u << 9) | (1u << 5));
    {
        int64_t product = (int64_t)(int32_t)cpu->gpr[9] * (int64_t)(int32_t)cpu->gpr[5];
        cpu->lo = (uint32_t)product;
        cpu->hi = (uint32_t)((uint64_t)product >> 32);
        psx_muldiv_set(cpu, psx_mult_latency_s(cpu->gpr[9]));
    }
    psx_icache_fetch(cpu, 0x80010010u);
    psx_cyc_step(cpu, 1u << 2);
    psx_muldiv_stall(cpu);
    cpu->gpr[2] = cpu->lo;
    psx_cyc_step(cpu, 1u << 31);
    psx_cyc_step(cpu, 1u);

    {
        uint32_t next = cpu->gpr[31];
        psx_cyc_batch_flush();
        psx_check_interrupts_at(cpu, next);
        cpu->pc = next;
    }
    psx_cyc_bb_defer_end();
}

typedef void (*AnyFn)(void);
#define ENTRY(fn) ((AnyFn)(void (*)(void))(fn))

int c_unit_entry_points(void) {
    static const AnyFn entries[] = {
        ENTRY(psx_devices_service_to_now), ENTRY(psx_advance_cycles_slow), ENTRY(psx_load_delay_enabled),
        ENTRY(psx_cyc_load_word_slow),     ENTRY(psx_cyc_load_half_slow),  ENTRY(psx_cyc_load_byte),
        ENTRY(psx_cyc_load_word_timing_only), ENTRY(psx_cyc_lwc2_read),    ENTRY(psx_icache_fetch_fn),
        ENTRY(psx_icache_fetch_miss),      ENTRY(psx_icache_enabled),      ENTRY(psx_check_interrupts_at),
        ENTRY(psx_rfe_mark_escape),        ENTRY(psx_restore_state_escape), ENTRY(psx_slice_block_impl),
        ENTRY(psx_game_text_native_ok),    ENTRY(psx_syscall),             ENTRY(psx_break),
        ENTRY(psx_arith_overflow),         ENTRY(psx_unaligned_access),    ENTRY(psx_unknown_dispatch),
        ENTRY(gte_execute),                ENTRY(gte_read_data),           ENTRY(gte_read_ctrl),
        ENTRY(gte_write_data),             ENTRY(gte_write_ctrl),          ENTRY(gte_precision_store_word),
        ENTRY(debug_server_log_probe),     ENTRY(psx_fatal_halt),          ENTRY(psx_dispatch_impl),
    };
    static const volatile void *const globals[] = {
        &psx_cycle_count,       &psx_next_service_cycle, &psx_in_device_service, &g_event_step_conservative,
        &g_psx_cyc_batch,       &g_psx_cyc_batch_limit,  &g_psx_cyc_bb_defer,    &g_psx_cyc_local_acc,
        &g_ls_replay_active,    &g_ls_mode,              &g_psx_precise_slice,   &g_ds_recording,
        &g_psx_load_delay,      &g_psx_ram,              &g_psx_ram_mask,        g_psx_icache_tv,
        &g_psx_icache_active,   &g_psx_icache_shadow_state, &g_psx_last_fn_entry, &g_debug_last_store_pc,
        &g_debug_current_func_addr,
    };
    int n = 0;
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) n += entries[i] != 0;
    for (size_t i = 0; i < sizeof globals / sizeof globals[0]; ++i) n += globals[i] != 0;
    return n;
}

size_t c_unit_cpustate_layout(size_t *offsets, size_t count) {
    const size_t layout[] = {
        offsetof(CPUState, gpr),        offsetof(CPUState, pc),
        offsetof(CPUState, hi),         offsetof(CPUState, lo),
        offsetof(CPUState, cop0),       offsetof(CPUState, gte_data),
        offsetof(CPUState, gte_ctrl),   offsetof(CPUState, read_word),
        offsetof(CPUState, write_word), offsetof(CPUState, read_half),
        offsetof(CPUState, write_half), offsetof(CPUState, read_byte),
        offsetof(CPUState, write_byte), offsetof(CPUState, muldiv_ready_cycle),
        offsetof(CPUState, gte_ready_cycle), offsetof(CPUState, load_countdown),
        offsetof(CPUState, absorb_reg), offsetof(CPUState, prev_load_reg),
        offsetof(CPUState, pending_load_reg), offsetof(CPUState, pending_load_latency),
        sizeof(CPUState),
    };
    size_t n = sizeof layout / sizeof layout[0];
    for (size_t i = 0; i < n && i < count; ++i) offsets[i] = layout[i];
    return n;
}
