/* A small translated BIOS image, written the way the code generator writes
 * units: C11, only the runtime header (and, for the nested host call, the
 * dispatcher's header), every function following the body protocol. */
#include "core/psx_runtime.h"

#include "core/psx_bios_backend.h"
#include "test_units.h"

/* Written by note() here and by the game unit's functions, so one log shows the order in which
   BIOS and game code ran. */
uint32_t tb_log[TB_LOG_MAX];
int tb_log_count;
uint32_t tb_return_pc;
int tb_bail_seen_by_nested;
uint32_t tb_pc_after_nested;

void tb_log_reset(void) { tb_log_count = 0; }

/* Once TB_LOG_MAX entries are in, further addresses are dropped, so the count never indexes past
   the array. */
static void note(uint32_t addr) {
    if (tb_log_count < TB_LOG_MAX) tb_log[tb_log_count++] = addr;
}

/* Block end: flush, interrupt check, next pc; then leave the level. */
static void leave(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
    /* Assigned after the interrupt check, so it overrides anything the check leaves in pc. */
    cpu->pc = next;
    psx_cyc_bb_defer_end();
}

/* Hands back the incoming pc before clearing it, since that pc is the resume key. The raised defer
   level is given back in leave(), so each enter() needs exactly one leave(). */
static uint32_t enter(CPUState *cpu, uint32_t addr) {
    uint32_t key = cpu->pc;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0u;
    g_psx_last_fn_entry = addr;
    return key;
}

/* The RAM-kernel function at 0x500 (copied from ROM 0x1FC10000) with a
 * resume point at 0x520. */
void TB_func_00000500(CPUState *cpu) {
    uint32_t key = enter(cpu, 0x500u);
    /* The mask drops the segment bits, so 0x80000520 and 0xA0000520 both match 0x520. A resumed
       run skips the step and leaves v0 alone. */
    if ((key & 0x1FFFFFFFu) == TB_RESUME_KEY) {
        note(TB_RESUME_KEY);
    } else {
        note(0x500u);
        psx_cyc_step(cpu, 1u << 2);
        cpu->gpr[2] = 0x500u;
    }
    leave(cpu, cpu->gpr[31]);
}

void TB_func_00000500_cont_00000520(CPUState *cpu) {
    cpu->pc = TB_RESUME_KEY;
    TB_func_00000500(cpu);
}

/* Logs the segmented address, so a test can tell this body from the one at 0x500. It has no table
   row and is reached through tb_params. */
void TB_func_A0000500(CPUState *cpu) {
    enter(cpu, 0xA0000500u);
    note(0xA0000500u);
    leave(cpu, cpu->gpr[31]);
}

void TB_func_00000540(CPUState *cpu) {
    enter(cpu, 0x540u);
    note(0x540u);
    leave(cpu, cpu->gpr[31]);
}

/* The reset entry: runs and stops. */
void TB_func_1FC00000(CPUState *cpu) {
    enter(cpu, 0xBFC00000u);
    note(0x1FC00000u);
    leave(cpu, 0);
}

void TB_func_1FC01000(CPUState *cpu) {
    enter(cpu, 0xBFC01000u);
    note(TB_RETURN_TO_RA);
    psx_cyc_step(cpu, 1u << 2);
    cpu->gpr[2] = 0x1000u;
    psx_cyc_step(cpu, 1u << 31);
    leave(cpu, cpu->gpr[31]);
}

void TB_func_1FC02000(CPUState *cpu) {
    enter(cpu, 0xBFC02000u);
    note(TB_STACK_DOWN);
    cpu->gpr[29] -= 0x100u;
    leave(cpu, cpu->gpr[31]);
}

void TB_func_1FC02100(CPUState *cpu) {
    enter(cpu, 0xBFC02100u);
    note(TB_STACK_UP);
    cpu->gpr[29] += 0x100u;
    leave(cpu, cpu->gpr[31]);
}

/* Loses the caller's return address: pc is 0 and ra points at TB_WILD_RECOVER, which adds the
   0x100 back to sp and goes to tb_return_pc. */
void TB_func_1FC03000(CPUState *cpu) {
    enter(cpu, 0xBFC03000u);
    note(TB_WILD_STOP);
    cpu->gpr[29] -= 0x100u;
    cpu->gpr[31] = 0xBFC03100u;
    leave(cpu, 0);
}

void TB_func_1FC03100(CPUState *cpu) {
    enter(cpu, 0xBFC03100u);
    note(TB_WILD_RECOVER);
    cpu->gpr[29] += 0x100u;
    cpu->gpr[31] = tb_return_pc;
    leave(cpu, tb_return_pc);
}

void TB_func_1FC04000(CPUState *cpu) {
    enter(cpu, 0xBFC04000u);
    note(TB_TO_SCRATCHPAD);
    cpu->gpr[29] = 0x1F8003F0u;
    leave(cpu, cpu->gpr[31]);
}

void TB_func_1FC05000(CPUState *cpu) {
    /* Saved first because the nested target changes both sp and ra. */
    uint32_t ra = cpu->gpr[31], sp = cpu->gpr[29];
    enter(cpu, 0xBFC05000u);
    note(TB_NESTED_CALL);
    cpu->gpr[31] = 0xBFC05100u;
    psx_dispatch_call(cpu, 0xBFC03000u, 0xBFC05100u);
    tb_bail_seen_by_nested = g_psx_call_bail;
    tb_pc_after_nested = cpu->pc;
    cpu->gpr[31] = ra;
    cpu->gpr[29] = sp;
    /* The pc left by the nested call is passed on instead of ra, so a redirect made inside it
       reaches the outer dispatcher. */
    leave(cpu, cpu->pc);
}

/* The shell's entry, translated at its ROM address. */
void TB_func_1FC18000(CPUState *cpu) {
    enter(cpu, 0xBFC18000u);
    note(TB_SHELL_ROM);
    leave(cpu, cpu->gpr[31]);
}

/* Keys carry no segment bits and ascend. The resume point 0x520 needs its own row, as it is
   entered through the wrapper. */
static const PsxDispatchEntry tb_dispatch_table[] = {
    {0x00000500u, TB_func_00000500}, {0x00000520u, TB_func_00000500_cont_00000520},
    {0x00000540u, TB_func_00000540}, {0x1FC00000u, TB_func_1FC00000},
    {0x1FC01000u, TB_func_1FC01000}, {0x1FC02000u, TB_func_1FC02000},
    {0x1FC02100u, TB_func_1FC02100}, {0x1FC03000u, TB_func_1FC03000},
    {0x1FC03100u, TB_func_1FC03100}, {0x1FC04000u, TB_func_1FC04000},
    {0x1FC05000u, TB_func_1FC05000}, {0x1FC18000u, TB_func_1FC18000},
};

const PsxDispatcherParams tb_params = {
    tb_dispatch_table, sizeof tb_dispatch_table / sizeof tb_dispatch_table[0],
    TB_KERNEL_KEY_LO,  TB_KERNEL_KEY_HI,
    TB_KERNEL_ROM_LO,  TB_KERNEL_ROM_HI,
    TB_SHELL_LO,       TB_SHELL_HI,
    TB_SHELL_ROM,      0xA0000500u,
    TB_func_A0000500,
};

static void TB_psx_dispatch(CPUState *cpu, uint32_t target) { psx_dispatch_impl(&tb_params, cpu, target, 0); }
static void TB_psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    psx_dispatch_impl(&tb_params, cpu, target, return_pc);
}

/* Key, then a half-open body range. Keys 0x500 and 0x520 share one range, so a store to 0x50C
   resets both, while one to 0x550 resets only the third. */
const PsxKernelBody tb_kernel_bodies[3] = {
    {0x500u, 0x500u, 0x540u},
    {0x520u, 0x500u, 0x540u},
    {0x540u, 0x540u, 0x580u},
};

/* Lies inside the first body: a change at 0x531 is ignored, one at 0x534 is compared. */
const PsxKernelPatchRange tb_patch_ranges[1] = {{0x530u, 0x534u}};

const PsxBiosImage tb_retail_image = {
    TB_KERNEL_KEY_LO, TB_KERNEL_KEY_HI, TB_KBLESS_ROM_OFF, 0x30000u, 0x80001720u, 0x80000u,
    0x37157331u,      0u,               "0000000000000000000000000000000000000000000000000000000000000000",
    "TEST-RETAIL",    0,
};

const PsxBiosImage tb_open_image = {
    TB_KERNEL_KEY_LO, TB_KERNEL_KEY_HI, TB_KBLESS_ROM_OFF, 0x30000u, 0u, 0x80000u,
    0x0BADF00Du,      0u,               "1111111111111111111111111111111111111111111111111111111111111111",
    "TEST-OPEN",      1,
};

/* The counts 3 and 1 are written by hand and must follow the sizes of the two arrays. */
const PsxBiosBackend TB_retail_backend = {
    &tb_retail_image, TB_psx_dispatch, TB_psx_dispatch_call, tb_kernel_bodies, 3, tb_patch_ranges, 1,
};

const PsxBiosBackend TB_open_backend = {
    &tb_open_image, TB_psx_dispatch, TB_psx_dispatch_call, tb_kernel_bodies, 3, tb_patch_ranges, 1,
};

const PsxBiosBackend TB_imageless_backend = {
    NULL, TB_psx_dispatch, TB_psx_dispatch_call, NULL, 0, NULL, 0,
};
