/* A translated function as our code generator writes it, compiled as an
 * overlay shard: the body protocol of core/psx_runtime.h in shard mode,
 * linked against nothing in the program. Beside the generator's text it
 * has the shard's entry test and the JAL as a guest call out that comes
 * back. The guest code (0x80100000):
 *
 *     addu  s0, ra, zero
 *     lui   t0, 0x8012
 *     addiu t1, zero, 3
 *     add   t3, t1, t1        the overflow test (a builtin tcc lacks)
 *   loop:
 *     lw    t2, 0(t0)         three words at 0x80120000, each one up
 *     addiu t1, t1, -1
 *     addiu t2, t2, 1
 *     sw    t2, 0(t0)
 *     bne   t1, zero, loop
 *     addiu t0, t0, 4
 *     jal   0x80100200        a guest call out of the shard, back at 0x80100030
 *     nop
 *     addiu a0, zero, 1
 *     syscall                 EnterCriticalSection
 *     jr    s0
 *     nop
 */
#define PSX_TRANSLATED_UNIT 1
#define PSX_OVERLAY_SHARD 1
#include "core/psx_runtime.h"

PSX_SHARD_EXPORT void func_80100000(CPUState *cpu);

void func_80100000(CPUState *cpu) {
    const uint32_t key = cpu->pc;
    if (psx_shard_enter(cpu, key, 0x80100000u)) return;
    ++g_psx_cyc_bb_defer;
    PsxCycLocal lc = {0u, 0, 0u, 0};
    if (key != 0u) {
        cpu->pc = 0u;
        switch (key & 0x1FFFFFFFu) {
        case 0x00100000u: goto L_80100000;
        case 0x00100010u: goto L_80100010;
        case 0x00100028u: goto L_80100028;
        case 0x00100030u: goto L_80100030;
        case 0x00100038u: goto L_80100038;
        default: break;
        }
    }
    g_psx_last_fn_entry = 0x80100000u;
    goto L_80100000;
L_80100000: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80100000u, 4u, 0)) goto out;
    psx_cyc_block_open_l(&lc);
    psx_icache_fetch_l(cpu, &lc, 0x80100000u);
    /* 80100000: addu s0, ra, zero */
    psx_cyc_step_start_l(cpu, &lc, 0x80010001u);
    cpu->gpr[16] = cpu->gpr[31] + 0u;
    if (lc.fast > 0) {
        cpu->prev_load_reg = (uint8_t)PSX_NO_REG;
        psx_cyc_settled_run_l(cpu, &lc, 2u, 0x00000100u, 0x00000200u, 0x00000000u, 0x00000000u);
        /* 80100004: lui t0, 0x8012 */
        cpu->gpr[8] = 0x80120000u;
        /* 80100008: addiu t1, zero, 0x3 */
        cpu->gpr[9] = 0u + 0x00000003u;
    } else {
        psx_cyc_step_nopend_l(cpu, &lc, 0x00000100u);
        cpu->gpr[8] = 0x80120000u;
        psx_cyc_step_settled_l(cpu, &lc, 0x00000201u);
        cpu->gpr[9] = 0u + 0x00000003u;
    }
    /* 8010000C: add t3, t1, t1 */
    psx_cyc_step_settled_l(cpu, &lc, 0x00000A00u);
    psx_cyc_local_sync(&lc);
    int32_t r1;
    if (__builtin_add_overflow((int32_t)cpu->gpr[9], (int32_t)cpu->gpr[9], &r1)) {
        cpu->pc = 0x8010000Cu;
        psx_arith_overflow(cpu);
        cpu->pc = 0u;
        goto out;
    }
    cpu->gpr[11] = (uint32_t)r1;
    psx_cyc_local_open(&lc);
    psx_block_end_l(cpu, &lc, 0x80100010u);
    goto L_80100010;
}
L_80100010: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80100010u, 6u, 0)) goto out;
    psx_cyc_block_open_l(&lc);
    psx_icache_fetch_l(cpu, &lc, 0x80100010u);
    /* 80100010: lw t2, 0(t0) */
    const uint32_t ea2 = cpu->gpr[8] + 0x00000000u;
    if (ea2 & 3u) {
        psx_cyc_local_sync(&lc);
        psx_unaligned_access(cpu, ea2, 0x80100010u);
        cpu->pc = 0u;
        goto out;
    }
    cpu->gpr[10] = psx_cyc_load_word_l(cpu, &lc, ea2, 10u, 0x00000100u);
    /* 80100014: addiu t1, t1, -0x1 */
    psx_cyc_step_l(cpu, &lc, 0x00000200u);
    cpu->gpr[9] = cpu->gpr[9] + 0xFFFFFFFFu;
    /* 80100018: addiu t2, t2, 0x1 */
    psx_cyc_step_nopend_l(cpu, &lc, 0x00000400u);
    cpu->gpr[10] = cpu->gpr[10] + 0x00000001u;
    /* 8010001C: sw t2, 0(t0) */
    psx_cyc_step_settled_l(cpu, &lc, 0x00000500u);
    const uint32_t ea3 = cpu->gpr[8] + 0x00000000u;
    if (ea3 & 3u) {
        psx_cyc_local_sync(&lc);
        psx_unaligned_access(cpu, ea3, 0x8010001Cu);
        cpu->pc = 0u;
        goto out;
    }
    psx_store_word_l(cpu, &lc, ea3, cpu->gpr[10], 0x8010001Cu);
    psx_icache_fetch_l(cpu, &lc, 0x80100020u);
    /* 80100020: bne t1, zero, 0x80100010 */
    psx_cyc_step_settled_l(cpu, &lc, 0x00000201u);
    const int t4 = cpu->gpr[9] != 0u;
    /* 80100024: addiu t0, t0, 0x4 */
    psx_cyc_step_settled_l(cpu, &lc, 0x00000100u);
    cpu->gpr[8] = cpu->gpr[8] + 0x00000004u;
    const uint32_t next5 = t4 ? 0x80100010u : 0x80100028u;
    psx_block_end_l(cpu, &lc, next5);
    if (t4) {
        goto L_80100010;
    }
    goto L_80100028;
}
L_80100028: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80100028u, 2u, 0)) goto out;
    psx_cyc_block_open_l(&lc);
    psx_icache_fetch_l(cpu, &lc, 0x80100028u);
    /* 80100028: jal 0x80100200 */
    psx_cyc_step_start_l(cpu, &lc, 0x80000000u);
    cpu->gpr[31] = 0x80100030u;
    /* 8010002C: nop */
    psx_cyc_step_nopend_l(cpu, &lc, 0x00000001u);
    psx_block_end_l(cpu, &lc, 0x80100200u);
    if (psx_call_out_l(cpu, &lc, 0x80100200u, 0x80100030u)) goto out;
    goto L_80100030;
}
L_80100030: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80100030u, 2u, 0)) goto out;
    psx_cyc_block_open_l(&lc);
    psx_icache_fetch_l(cpu, &lc, 0x80100030u);
    /* 80100030: addiu a0, zero, 0x1 */
    psx_cyc_step_start_l(cpu, &lc, 0x00000011u);
    cpu->gpr[4] = 0u + 0x00000001u;
    /* 80100034: syscall 0x00000 */
    psx_cyc_step_nopend_l(cpu, &lc, 0x00000000u);
    psx_cyc_local_sync(&lc);
    cpu->pc = 0x80100034u;
    if (psx_syscall(cpu)) goto out;
    cpu->pc = 0u;
    psx_cyc_local_open(&lc);
    psx_block_end_l(cpu, &lc, 0x80100038u);
    goto L_80100038;
}
L_80100038: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80100038u, 2u, 0)) goto out;
    psx_cyc_block_open_l(&lc);
    psx_icache_fetch_l(cpu, &lc, 0x80100038u);
    /* 80100038: jr s0 */
    psx_cyc_step_start_l(cpu, &lc, 0x00010001u);
    const uint32_t t7 = cpu->gpr[16];
    /* 8010003C: nop */
    psx_cyc_step_nopend_l(cpu, &lc, 0x00000001u);
    psx_block_end_l(cpu, &lc, t7);
    cpu->pc = t7;
    goto out;
}
out:
    psx_cyc_local_sync(&lc);
    psx_cyc_bb_defer_end();
}
