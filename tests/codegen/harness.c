/* Runs translated game units without the emulator: a 2 MiB RAM, the
 * runtime entry points the units call (inert except the clock helpers,
 * which are the real inline ones), a dispatch loop over the game's
 * dispatch rows, and the BIOS calls A0h:3Ch / B0h:3Dh answered as putchar.
 * It stops at the guest library's exit call (A0h:06h) or its halt loop and
 * prints the TTY text, the mailbox status and results, and the cycle count.
 *   harness <program.exe> */
#include "core/psx_runtime.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint64_t psx_cycle_count, psx_next_service_cycle = ~0ull;
int psx_in_device_service, g_event_step_conservative;
uint32_t g_psx_cyc_batch, g_psx_cyc_batch_limit;
int g_psx_cyc_bb_defer;
uint32_t *g_psx_cyc_local_acc;
int g_ls_replay_active, g_ls_mode, g_psx_precise_slice, g_ds_recording;
int g_psx_render_pass_active, g_idle_skip_enabled;
uint32_t g_psx_irq_gate, g_psx_idle_gate, g_psx_out_of_line_epoch, g_dirty_safe_resume_pc;
uint64_t g_guest_store_count, g_mmio_access_count;
int g_idle_note_suppress, g_psx_call_bail, g_precise_mode;
int g_psx_load_delay = 1;
static uint8_t s_ram[0x200000];
uint8_t *g_psx_ram = s_ram;
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
int g_psx_icache_active = 0, g_psx_icache_shadow_state;
uint32_t g_psx_last_fn_entry, g_debug_last_store_pc, g_debug_current_func_addr;

static jmp_buf s_halt;
static uint32_t s_halt_pc;

/* Masking with 0x1FFFFC drops the segment bits and the low two, so 0x801FFF04, 0xA01FFF04 and
   0x001FFF04 are the same word at offset 0x1FFF04. Words and halves use the host's byte order
   while bytes index directly, so the three widths agree with the guest on a little-endian host. */
static uint32_t *ram_word(uint32_t a) { return (uint32_t *)(s_ram + (a & 0x1FFFFC)); }
static uint32_t rd_w(uint32_t a) { return *ram_word(a); }
static uint32_t rd_h(uint32_t a) { uint16_t v; memcpy(&v, s_ram + (a & 0x1FFFFE), 2); return v; }
static uint32_t rd_b(uint32_t a) { return s_ram[a & 0x1FFFFF]; }
static void wr_w(uint32_t a, uint32_t v) { *ram_word(a) = v; }
static void wr_h(uint32_t a, uint32_t v) { uint16_t h = (uint16_t)v; memcpy(s_ram + (a & 0x1FFFFE), &h, 2); }
static void wr_b(uint32_t a, uint32_t v) { s_ram[a & 0x1FFFFF] = (uint8_t)v; }

void psx_devices_service_to_now(void) { psx_next_service_cycle = ~0ull; }
void psx_advance_cycles_slow(uint32_t n) { psx_cycle_count += n; }
int psx_load_delay_enabled(void) { return g_psx_load_delay = 1; }
/* The load helpers reach RAM through the CPUState callbacks, so main has to install those before
   it calls a translated function. rt and m are dropped: no load is charged extra cycles here. */
uint32_t psx_cyc_load_word_slow(CPUState *c, uint32_t a, uint32_t rt, uint32_t m) { (void)rt; (void)m; return c->read_word(a); }
uint32_t psx_cyc_load_half_slow(CPUState *c, uint32_t a, uint32_t rt, uint32_t m) { (void)rt; (void)m; return c->read_half(a); }
uint32_t psx_cyc_load_byte(CPUState *c, uint32_t a, uint32_t rt, uint32_t m) { (void)rt; (void)m; return c->read_byte(a); }
void psx_cyc_load_word_timing_only(CPUState *c, uint32_t a, uint32_t rt, uint32_t m) { (void)c; (void)a; (void)rt; (void)m; }
uint32_t psx_cyc_lwc2_read(CPUState *c, uint32_t a) { return c->read_word(a); }
void psx_icache_fetch_fn(CPUState *c, uint32_t pc) { (void)c; (void)pc; }
void psx_icache_fetch_miss(CPUState *c, uint32_t pc) { (void)c; (void)pc; }
int psx_icache_enabled(void) { return 0; }
/* The guest's halt loop can spin inside one translated function and never return to main, so this
   hook is the way out: when the resume address is the one the guest left at 0x801FFF0C and the
   status word is not 1, longjmp drops the translated frames and main goes on to print. s_halt_pc
   is main's copy from the start of the current dispatch. */
void psx_check_interrupts_at(CPUState *c, uint32_t resume) {
    (void)c;
    if (resume == s_halt_pc && rd_w(0x801FFF04) != 1) longjmp(s_halt, 1);
}
uint32_t psx_rfe_mark_escape(void) { return 0; }
void psx_restore_state_escape(void) {}
int psx_slice_block_impl(CPUState *c, uint32_t pc, uint32_t n, int f) { (void)c; (void)pc; (void)n; (void)f; return 0; }
int psx_game_text_native_ok(uint32_t a) { (void)a; return 1; }
int psx_syscall(CPUState *c) { c->pc += 4; return 1; }
/* Callers count on this never returning: main uses the row from find right after its null check,
   and the trap hooks have no way to resume the guest. */
static void die(const char *what, uint32_t a) { printf("FAIL %s 0x%08X\n", what, a); exit(1); }
void psx_break(CPUState *c, uint32_t code, uint32_t pc) { (void)c; (void)code; die("break", pc); }
void psx_arith_overflow(CPUState *c) { die("overflow", c->pc); }
void psx_unaligned_access(CPUState *c, uint32_t a, uint32_t pc) { (void)c; (void)pc; die("unaligned", a); }
void psx_unknown_dispatch(CPUState *c, uint32_t a, uint32_t k) { (void)c; (void)k; die("unknown", a); }
void gte_execute(CPUState *c, uint32_t cmd) { (void)c; (void)cmd; }
uint32_t gte_read_data(CPUState *c, uint32_t r) { return c->gte_data[r & 31]; }
uint32_t gte_read_ctrl(const CPUState *c, uint32_t r) { return c->gte_ctrl[r & 31]; }
void gte_write_data(CPUState *c, uint32_t r, uint32_t v) { c->gte_data[r & 31] = v; }
void gte_write_ctrl(CPUState *c, uint32_t r, uint32_t v) { c->gte_ctrl[r & 31] = v; }
void gte_precision_store_word(uint32_t a, uint32_t r) { (void)a; (void)r; }
void debug_server_log_probe(uint32_t a, CPUState *c) { (void)a; (void)c; }
void psx_fatal_halt(const char *r) { printf("FAIL fatal %s\n", r); exit(1); }

/* Binary search over the half-open range [lo, hi), which needs the rows in ascending guest_addr
   order. The whole address is compared, segment bits included, so a row for 0x80010000 is not
   found by 0x00010000. */
static const PsxGameDispatchEntry *find(uint32_t pc) {
    uint32_t lo = 0, hi = k_psx_game_dispatch_count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (k_psx_game_dispatch[mid].guest_addr == pc) return &k_psx_game_dispatch[mid];
        if (k_psx_game_dispatch[mid].guest_addr < pc) lo = mid + 1; else hi = mid;
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f) return 2;
    static uint8_t exe[0x200000];
    size_t n = fread(exe, 1, sizeof exe, f);
    fclose(f);
    /* 2048 bytes of header and at least one 4-byte instruction. Status 2 means bad usage or input,
       apart from the 1 that die gives a failed run. */
    if (n < 2052) return 2;
    uint32_t pc0, t_addr, t_size;
    memcpy(&pc0, exe + 0x10, 4);
    memcpy(&t_addr, exe + 0x18, 4);
    memcpy(&t_size, exe + 0x1C, 4);
    memcpy(s_ram + (t_addr & 0x1FFFFF), exe + 2048, t_size);
    static CPUState cpu;
    cpu.read_word = rd_w; cpu.write_word = wr_w; cpu.read_half = rd_h;
    cpu.write_half = wr_h; cpu.read_byte = rd_b; cpu.write_byte = wr_b;
    cpu.pending_load_reg = PSX_NO_REG;
    static uint32_t pc;
    pc = pc0;
    static char tty[65536];
    static size_t tn = 0; /* survives the longjmp */
    static long steps = 0;
    /* setjmp gives 0 on the first pass and 1 after the longjmp, which skips the loop; the halt
       loop and the exit call's break thus meet at the same printing code. */
    if (setjmp(s_halt) == 0) {
        for (;;) {
            /* Counts dispatches, BIOS calls included, not instructions; a loop that stays inside
               one translated function adds nothing to it. */
            if (++steps > 50000000) die("runaway", pc);
            s_halt_pc = rd_w(0x801FFF0C);
            if ((pc & 0x1FFFFFFF) == 0xA0 || (pc & 0x1FFFFFFF) == 0xB0) {
                uint32_t fn = cpu.gpr[9];
                if (pc == 0xA0 && fn == 0x06u) break; /* exit */
                /* One byte is kept for the terminator, so text past 65,535 characters is dropped
                   while the run goes on. BIOS calls other than putchar and exit do nothing but
                   return a0 in v0. */
                if (fn == (pc == 0xA0 ? 0x3Cu : 0x3Du) && tn < sizeof tty - 1) tty[tn++] = (char)cpu.gpr[4];
                cpu.gpr[2] = cpu.gpr[4];
                pc = cpu.gpr[31];
                continue;
            }
            const PsxGameDispatchEntry *e = find(pc);
            if (!e) die("no translated code at", pc);
            /* cpu.pc is both input and output: it takes the row's resume_pc in, and when the
               function returns it holds the next guest address to dispatch. */
            cpu.pc = e->resume_pc;
            e->fn(&cpu);
            pc = cpu.pc;
            if (pc == 0) die("stopped", 0);
        }
    }
    tty[tn] = 0;
    printf("tty=%s\n", tty);
    printf("status=%u code=%u\n", rd_w(0x801FFF04), rd_w(0x801FFF08));
    for (int i = 0; i < 4; ++i) printf("result%d=%u\n", i, rd_w(0x801FFF20 + 4u * i));
    printf("cycles=%llu\n", (unsigned long long)psx_get_cycle_count());
    return 0;
}
