// The interpreter's and the mixed dispatch's shared state: what the rest of
// the runtime reads or resets (the execution phase, the pump's resume pc,
// the executed-code caches, the pending load, the counters and records the
// run report and the debug server read), kept apart from the engine so that
// reading it pulls nothing else in.
#include <cstdint>
#include <cstring>

#include "core/dirty_ram_exec.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"

extern "C" {

int g_exec_phase = 0;
int g_dirty_interp_active = 0;
// take_software_interrupt points this at the instruction after the MTC0 for the length of
// psx_check_interrupts, then puts the earlier value back, so an outer user still finds its own
// resume pc.
uint32_t g_dirty_safe_resume_pc = 0;
uint32_t g_cosim_dirty_pump_site = 0;

uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_exec_page_bitmap[DIRTY_RAM_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_PC_BITMAP_WORDS] = {};
int g_interp_proofs = 1;

DirtyRamLdDelayState g_dirty_ram_ld_delay = {0, 0, 0, 0};
// interp_unsupported sets this flag together with the reason, word and pc below, and adds one to
// g_dirty_ram_aborts; the three records describe the latest refusal.
int g_unsupported_seen = 0;
const char *g_interp_unsupported_reason = nullptr;
uint32_t g_interp_unsupported_insn = 0;
uint32_t g_interp_unsupported_pc = 0;
uint64_t g_dirty_ram_aborts = 0;
uint64_t g_dirty_ram_insns_run = 0;

int g_mixed_depth = 0;
uint32_t g_dirty_interp_chain_target = 0;
uint64_t g_dirty_ram_blocks_run = 0;
uint64_t g_dirty_ram_native_handoffs = 0;
uint64_t g_dirty_ram_guard_yields = 0;
uint64_t g_dirty_window_dispatches = 0;
uint64_t g_sentinel_reach_dirty = 0;
uint64_t g_pczero_count = 0;
uint64_t g_dirty_pump_count = 0;
uint64_t g_dirty_pump_max_gap_insns = 0;
uint32_t g_dirty_interp_entry_poll = 0;
uint64_t g_dirty_last_pump_insns = 0;

uint32_t g_dirty_ram_last_unsupported_pc = 0;
uint32_t g_dirty_ram_last_unsupported_insn = 0;
const char *g_dirty_ram_last_unsupported_reason = nullptr;
uint32_t g_dirty_ram_last_unsupported_entry = 0;
uint32_t g_dirty_ram_last_unsupported_entry_ra = 0;
uint32_t g_dirty_ram_last_unsupported_entry_sp = 0;
uint32_t g_dirty_ram_last_unsupported_insns = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;
DirtyRamPcZeroRecord g_dirty_ram_pczero = {0, 0, 0, 0, 0, 0};

uint64_t g_dirty_ram_block_log_seq = 0;
DirtyRamBlockLogRecord g_dirty_ram_block_log = {};

uint32_t fetch_word(uint32_t phys) {
    // Drops the segment bits, so 0x80010000 and 0xA0010000 both read physical 0x00010000.
    phys &= 0x1FFFFFFFu;
    if (phys < 0x00800000u) {  // main RAM and its mirrors
        uint32_t w;
        std::memcpy(&w, g_psx_ram + ((phys & g_psx_ram_mask) & ~3u), 4);
        return w;
    }
    // The subtraction is unsigned: an address below the ROM base wraps to a huge offset, so one
    // comparison checks both ends.
    if (phys - PSX_BIOS_ROM_PHYS < PSX_BIOS_ROM_BYTES) return memory_bios_rom_word(phys - PSX_BIOS_ROM_PHYS);
    // An unmapped address reads as 0, which is also the encoding of a NOP and passes
    // dirty_ram_word_looks_decodable; callers can't tell the two apart.
    return 0;
}

// Checks only the opcode, funct and REGIMM rt fields, so a 1 is no promise of execution: a COP0
// word passes here, yet interp_cop0 may still refuse its rs.
int dirty_ram_word_looks_decodable(uint32_t word) {
    const uint32_t op = word >> 26;
    if (op == 0) {
        static const uint64_t kSpecial = (1ull << 0x00) | (1ull << 0x02) | (1ull << 0x03) | (1ull << 0x04) |
                                         (1ull << 0x06) | (1ull << 0x07) | (1ull << 0x08) | (1ull << 0x09) |
                                         (1ull << 0x0C) | (1ull << 0x0D) | (0xFull << 0x10) | (0xFull << 0x18) |
                                         (0xFFull << 0x20) | (1ull << 0x2A) | (1ull << 0x2B);
        // Bit n stands for funct n: 0x2A (SLT) gives 1, 0x05 gives 0. The 6-bit mask keeps the
        // shift below 64.
        return (int)((kSpecial >> (word & 63u)) & 1u);
    }
    if (op == 1) {
        const uint32_t rt = (word >> 16) & 31u;
        // BLTZ, BGEZ, BLTZAL and BGEZAL.
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    // 0x02-0x10, COP2, the loads, SB..SW, SWR, LWC0, LWC2, SWC0, SWC2.
    static const uint64_t kPrimary = (0x7FFFull << 0x02) | (1ull << 0x12) | (0x7Full << 0x20) | (0xFull << 0x28) |
                                     (1ull << 0x2E) | (1ull << 0x30) | (1ull << 0x32) | (1ull << 0x38) |
                                     (1ull << 0x3A);
    // Op 0x23 (LW) falls in the run 0x20-0x26 and gives 1; 0x11 (COP1) has no bit and gives 0.
    return (int)((kPrimary >> op) & 1u);
}

int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
int psx_exec_phase(void) { return g_exec_phase; }

// Answers the register of the completed load, or 0 when none was pending. The number is taken
// before the commit, so it doesn't depend on what the commit leaves in the record.
uint32_t dirty_ram_ld_delay_flush(CPUState *cpu) {
    if (!g_dirty_ram_ld_delay.armed) return 0;
    const uint32_t rt = g_dirty_ram_ld_delay.rt;
    interp_ld_commit(cpu);
    return rt;
}

// Unlike the flush, this drops the pending load without writing its register.
void dirty_ram_ld_delay_discard(void) { g_dirty_ram_ld_delay = DirtyRamLdDelayState{0, 0, 0, 0}; }

void dirty_ram_ld_delay_save(DirtyRamLdDelayState *record) {
    if (record) *record = g_dirty_ram_ld_delay;
}

void dirty_ram_ld_delay_restore(const DirtyRamLdDelayState *record) {
    if (!record) return;
    g_dirty_ram_ld_delay = *record;
    // Keeps the register number within 0-31 whatever the record held; 33 becomes 1.
    g_dirty_ram_ld_delay.rt &= 31u;
}

void dirty_ram_irq_ambient_resync_after_restore(void) {
    g_dirty_interp_entry_poll = 0;
    // Makes the instruction distance since the last pump zero, so counts from before the restore
    // don't enter the next gap.
    g_dirty_last_pump_insns = g_dirty_ram_insns_run;
}

}  // extern "C"
