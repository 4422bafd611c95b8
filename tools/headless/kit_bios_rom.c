/* The guest kit's BIOS, translated by hand: its three ROM-side entries
 * (guest/bios/rom.S: the reset code, the BEV exception vector, the shell
 * stub) written the way translated BIOS code is, with its dispatch table,
 * image record and backend. Everything else of that BIOS is its RAM kernel,
 * which the reset code copies into RAM and the interpreter runs.
 *
 * C11, only the runtime's headers; the image record's checksums come from
 * the built ROM (kit_bios_record.h, written by the build). */
#include "core/psx_runtime.h"

#include "core/psx_bios_backend.h"
#include "kit_bios_record.h"

/* A block ends: commit the cycles and take a due interrupt before going on
 * at next (inside the function, or through pc to the dispatcher). */
static void block_end(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
}

/* A store's address check and the store. 0: misaligned, the run ends. */
static int store_word(CPUState *cpu, uint32_t pc, uint32_t ea, uint32_t value) {
    if (ea & 3u) {
        psx_unaligned_access(cpu, ea, pc);
        cpu->pc = 0u;
        return 0;
    }
    g_debug_last_store_pc = pc;
    cpu->write_word(ea, value);
    return 1;
}

/* Uncached ROM code (KSEG1) fetches every instruction. */
static void rom_step(CPUState *cpu, uint32_t pc, uint32_t regmask) {
    psx_icache_fetch(cpu, pc);
    psx_cyc_step(cpu, regmask);
}

/* 0xBFC00000: reset. Resume points at the copy loop and after it. */
void KitBIOS_func_1FC00000(CPUState *cpu) {
    const uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    if (key != 0u) {
        cpu->pc = 0u;
        switch (key & 0x1FFFFFFFu) {
        case 0x1FC00000u: goto L_BFC00000;
        case 0x1FC00018u: goto L_BFC00018;
        case 0x1FC00030u: goto L_BFC00030;
        default: break;
        }
    }
    g_psx_last_fn_entry = 0xBFC00000u;
L_BFC00000: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0xBFC00000u, 6u, 0)) goto out;
    rom_step(cpu, 0xBFC00000u, 0x00000100u); /* lui t0, 0x1F80 */
    cpu->gpr[8] = 0x1F800000u;
    rom_step(cpu, 0xBFC00004u, 0x00000101u); /* sw zero, 0x1074(t0) */
    if (!store_word(cpu, 0xBFC00004u, cpu->gpr[8] + 0x1074u, 0u)) goto out;
    rom_step(cpu, 0xBFC00008u, 0x00000010u); /* lui a0, 0xBFC1 */
    cpu->gpr[4] = 0xBFC10000u;
    rom_step(cpu, 0xBFC0000Cu, 0x00000020u); /* lui a1, 0x8000 */
    cpu->gpr[5] = 0x80000000u;
    rom_step(cpu, 0xBFC00010u, 0x00000020u); /* ori a1, a1, 0x0500 */
    cpu->gpr[5] |= 0x0500u;
    rom_step(cpu, 0xBFC00014u, 0x00000041u); /* ori a2, zero, 0x7B00 */
    cpu->gpr[6] = 0x7B00u;
    block_end(cpu, 0xBFC00018u);
}
L_BFC00018: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0xBFC00018u, 6u, 0)) goto out;
    psx_icache_fetch(cpu, 0xBFC00018u); /* lw t1, 0(a0) */
    const uint32_t ea = cpu->gpr[4];
    if (ea & 3u) {
        psx_unaligned_access(cpu, ea, 0xBFC00018u);
        cpu->pc = 0u;
        goto out;
    }
    cpu->gpr[9] = psx_cyc_load_word(cpu, ea, 9u, 0x00000210u);
    rom_step(cpu, 0xBFC0001Cu, 0x00000010u); /* addiu a0, a0, 4 */
    cpu->gpr[4] += 4u;
    rom_step(cpu, 0xBFC00020u, 0x00000040u); /* addiu a2, a2, -4 */
    cpu->gpr[6] -= 4u;
    rom_step(cpu, 0xBFC00024u, 0x00000220u); /* sw t1, 0(a1) */
    if (!store_word(cpu, 0xBFC00024u, cpu->gpr[5], cpu->gpr[9])) goto out;
    rom_step(cpu, 0xBFC00028u, 0x00000041u); /* bne a2, zero, 0xBFC00018 */
    const int taken = cpu->gpr[6] != 0u;
    rom_step(cpu, 0xBFC0002Cu, 0x00000020u); /* addiu a1, a1, 4 (delay slot) */
    cpu->gpr[5] += 4u;
    block_end(cpu, taken ? 0xBFC00018u : 0xBFC00030u);
    if (taken) goto L_BFC00018;
}
L_BFC00030: {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0xBFC00030u, 5u, 0)) goto out;
    rom_step(cpu, 0xBFC00030u, 0x00000000u); /* mtc0 zero, SR */
    cpu->cop0[PSX_COP0_SR] = 0u;
    rom_step(cpu, 0xBFC00034u, 0x00000100u); /* lui t0, 0x8000 */
    cpu->gpr[8] = 0x80000000u;
    rom_step(cpu, 0xBFC00038u, 0x00000100u); /* addiu t0, t0, 0x0500 */
    cpu->gpr[8] += 0x0500u;
    rom_step(cpu, 0xBFC0003Cu, 0x00000100u); /* jr t0 */
    const uint32_t next = cpu->gpr[8];
    rom_step(cpu, 0xBFC00040u, 0x00000001u); /* nop (delay slot) */
    block_end(cpu, next);
    cpu->pc = next;
}
out:
    psx_cyc_bb_defer_end();
}

void KitBIOS_func_1FC00000_cont_BFC00018(CPUState *cpu) {
    cpu->pc = 0xBFC00018u;
    KitBIOS_func_1FC00000(cpu);
}

void KitBIOS_func_1FC00000_cont_BFC00030(CPUState *cpu) {
    cpu->pc = 0xBFC00030u;
    KitBIOS_func_1FC00000(cpu);
}

/* 0xBFC00180: exceptions while SR.BEV is set go to the RAM vector. */
void KitBIOS_func_1FC00180(CPUState *cpu) {
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    g_psx_last_fn_entry = 0xBFC00180u;
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0xBFC00180u, 4u, 0)) goto out;
    rom_step(cpu, 0xBFC00180u, 0x04000000u); /* lui k0, 0x8000 */
    cpu->gpr[26] = 0x80000000u;
    rom_step(cpu, 0xBFC00184u, 0x04000000u); /* addiu k0, k0, 0x0080 */
    cpu->gpr[26] += 0x0080u;
    rom_step(cpu, 0xBFC00188u, 0x04000000u); /* jr k0 */
    const uint32_t next = cpu->gpr[26];
    rom_step(cpu, 0xBFC0018Cu, 0x00000001u); /* nop (delay slot) */
    block_end(cpu, next);
    cpu->pc = next;
out:
    psx_cyc_bb_defer_end();
}

/* The shell stub, run at 0x80030000 (cached RAM) and keyed by its ROM
 * address 0x1FC18000: into the kernel's shell. */
void KitBIOS_func_1FC18000(CPUState *cpu) {
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    g_psx_last_fn_entry = 0x80030000u;
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, 0x80030000u, 2u, 0)) goto out;
    psx_icache_fetch(cpu, 0x80030000u);
    psx_cyc_step(cpu, 0x00000001u); /* j 0x80000508 */
    psx_cyc_step(cpu, 0x00000001u); /* nop (delay slot) */
    block_end(cpu, 0x80000508u);
    cpu->pc = 0x80000508u;
out:
    psx_cyc_bb_defer_end();
}

static const PsxDispatchEntry kit_dispatch_table[] = {
    {0x1FC00000u, KitBIOS_func_1FC00000},
    {0x1FC00018u, KitBIOS_func_1FC00000_cont_BFC00018},
    {0x1FC00030u, KitBIOS_func_1FC00000_cont_BFC00030},
    {0x1FC00180u, KitBIOS_func_1FC00180},
    {0x1FC18000u, KitBIOS_func_1FC18000},
};

static const PsxDispatcherParams kit_params = {
    kit_dispatch_table, sizeof kit_dispatch_table / sizeof kit_dispatch_table[0],
    0x00000500u, 0x00008000u, /* RAM-kernel keys */
    0x1FC10000u, 0x1FC17B00u, /* the ROM the kernel is copied from */
    0x00030000u, 0x00030010u, /* the shell window */
    0x1FC18000u,              /* the shell window's ROM */
    0u, 0,
};

static void KitBIOS_psx_dispatch(CPUState *cpu, uint32_t target) {
    psx_dispatch_impl(&kit_params, cpu, target, 0u);
}

static void KitBIOS_psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&kit_params, cpu, target, return_pc);
}

static const PsxBiosImage kit_image = {
    0x00000500u, 0x00008000u, 0x00010000u, /* kernel window and its ROM offset */
    0x00030000u,                           /* shell entry */
    KIT_BIOS_EVENT_RETURN,                 /* where event handlers return */
    0x00080000u,
    KIT_BIOS_CRC32, KIT_BIOS_WORDSUM, KIT_BIOS_SHA256,
    "KIT-BIOS", 0,
};

const PsxBiosBackend KitBIOS_psx_bios_backend = {
    &kit_image, KitBIOS_psx_dispatch, KitBIOS_psx_dispatch_call, 0, 0u, 0, 0u,
};
