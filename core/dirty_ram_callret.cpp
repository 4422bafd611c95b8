// The call/return watch: interpreted JALRs inside the PC window the debug
// server arms, each noted at the call and at its end with the outcome.
// Diagnostics only; plain C style (guest longjmps cross the callers).
#include <cstdint>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

// Records calls whose JALR lies in the half-open window from g_callret_lo to g_callret_hi. Begin
// claims a ring slot and stores registers and counters before the call; end takes the same slot,
// adds the state after the call and turns the counters into differences. The caller must carry the
// slot number from one to the other.
static_assert(sizeof(DirtyRamCallRetRecord) == 96, "call/return records are 96 bytes");

extern "C" {

uint32_t g_callret_lo = 0, g_callret_hi = 0;
DirtyRamCallRetRecord g_callret_ring[DIRTY_RAM_CALLRET_RING];
uint64_t g_callret_seq = 0;

uint32_t g_s3_smear_lo = 0, g_s3_smear_hi = 0, g_s3_smear_excl = 0;
uint32_t g_s3_smear_valid = 0, g_s3_smear_pc = 0, g_s3_smear_insn = 0, g_s3_smear_old = 0, g_s3_smear_new = 0,
         g_s3_smear_tgt = 0, g_s3_smear_frame = 0;
uint32_t g_ra_load_watch = 0;
uint32_t g_ra_load_snap_valid = 0, g_ra_load_snap_pc = 0, g_ra_load_snap_insn = 0, g_ra_load_snap_before_ra = 0,
         g_ra_load_snap_srcaddr = 0;
uint32_t g_ra_load_snap_gpr[32] = {};

// Both bounds start at zero and 0 < 0 is false, so nothing is recorded until a non-empty window is
// set.
int callret_armed(void) { return g_callret_lo < g_callret_hi; }

int dirty_ram_callret_begin(CPUState *cpu, uint32_t jalr_pc, uint32_t target) {
    if (!callret_armed() || jalr_pc < g_callret_lo || jalr_pc >= g_callret_hi) return -1;
    // The sequence itself is not reduced to the ring size, only the slot is, so a new call
    // overwrites the oldest record.
    const int slot = (int)(g_callret_seq++ % DIRTY_RAM_CALLRET_RING);
    DirtyRamCallRetRecord &r = g_callret_ring[slot];
    // A call that never reaches its end shows zeros in the after fields, while its delta fields
    // still hold raw start counts.
    std::memset(&r, 0, sizeof r);
    uint64_t checks = 0;
    psx_get_freeze_diag(&checks, nullptr, nullptr, nullptr, nullptr, nullptr);
    r.cycle = psx_get_cycle_count();
    r.frame = (uint32_t)s_frame_count;
    r.jalr_pc = jalr_pc;
    r.target = target;
    r.sp = cpu->gpr[29];
    r.ra = cpu->gpr[31];
    r.s0 = cpu->gpr[16];
    r.s3 = cpu->gpr[19];
    // The deltas start from the counters now.
    r.static_hits_delta = (uint32_t)g_dispatch_static_hits;
    r.blocks_delta = (uint32_t)g_dirty_ram_blocks_run;
    r.checks_delta = (uint32_t)checks;
    return slot;
}

void dirty_ram_callret_end(int slot, CPUState *cpu, uint32_t outcome) {
    // Begin's -1 for an unwatched call ends here.
    if (slot < 0 || slot >= (int)DIRTY_RAM_CALLRET_RING) return;
    DirtyRamCallRetRecord &r = g_callret_ring[slot];
    uint64_t checks = 0;
    psx_get_freeze_diag(&checks, nullptr, nullptr, nullptr, nullptr, nullptr);
    r.outcome = outcome;
    r.pc_after = cpu->pc;
    r.ra_after = cpu->gpr[31];
    r.sp_after = cpu->gpr[29];
    r.s0_after = cpu->gpr[16];
    r.s3_after = cpu->gpr[19];
    r.v0_after = cpu->gpr[2];
    r.call_bail = (uint32_t)g_psx_call_bail;
    r.rfe_pending = g_rfe_escape_pending;
    r.escape_reason = g_exc_escape_reason;
    r.in_exception = (uint32_t)psx_get_in_exception();
    // Unsigned 32-bit subtraction stays right across a wrap: 0xFFFFFFF0 at the start and 0x10 now
    // give 0x20.
    r.static_hits_delta = (uint32_t)g_dispatch_static_hits - r.static_hits_delta;
    r.blocks_delta = (uint32_t)g_dirty_ram_blocks_run - r.blocks_delta;
    r.checks_delta = (uint32_t)checks - r.checks_delta;
    r.current_func = g_debug_current_func_addr;
}

}  // extern "C"
