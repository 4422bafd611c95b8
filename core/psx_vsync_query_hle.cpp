// Vsync-query replacement and event horizon.
//
// The query path below is the guest function's path for a0 = -1, charged
// exactly as its translation charges it: the instruction-cache fetch at each
// block start and line boundary, psx_cyc_step per instruction, the
// cycle-accounted loads, the batch commit and the interrupt check at every
// block end. This unit has its own copies of the inline helpers
// (core/psx_runtime.h). The checks can enter an exception handler that
// leaves by longjmp: plain C state only.
#include "core/psx_vsync_query_hle.h"

#include <cstdio>

#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"

namespace {

constexpr uint32_t kGpustat = 0x1F801814u;  // what the GPUSTAT pointer word must hold
constexpr uint32_t kTimer1 = 0x1F801110u;   // and the TIMER1 pointer word
constexpr uint32_t kModeQuery = 0xFFFFFFFFu;

// The event horizon: a jump is at least this long and at most this long; a
// next event this close or closer is taken as the CD-ROM interrupt instead.
constexpr uint32_t kHorizonMin = 65;
constexpr uint32_t kHorizonMax = 1200000;
constexpr uint32_t kHorizonNear = 64;

enum Reg : uint32_t { V0 = 2, V1 = 3, A0 = 4, S0 = 16, S1 = 17, SP = 29, RA = 31 };
constexpr uint32_t bit(uint32_t r) { return 1u << r; }
constexpr uint32_t kNopMask = 1;  // the step mask of a NOP (bit 0: it names r0 only)

struct Config {
    uint32_t func, counter, gpustat_ptr, timer1_ptr, timer1_cache;
};
Config s_cfg = {0, 0, 0, 0, 0};

int s_enabled = 1;
int s_horizon_enabled = 1;
int s_extra_horizon_enabled = 1;
int s_horizon_any = 0;

struct SiteList {
    uint32_t phys[PSX_VSYNC_HORIZON_SITES];
    uint32_t count;
};
SiteList s_sites = {{}, 0};
SiteList s_extra_sites = {{}, 0};

struct Counters {
    uint64_t calls, handled, fallback_mode, fallback_diagnostic, fallback_layout;
    uint64_t horizon_hits, horizon_cycles, extra_horizon_hits, extra_horizon_cycles;
};
Counters s_n = {};

bool listed(const SiteList &l, uint32_t phys) {
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.phys[i] == phys) return true;
    return false;
}

int add_site(SiteList &l, uint32_t ra) {
    const uint32_t phys = ra & 0x1FFFFFFFu;
    if (phys == 0 || listed(l, phys) || l.count >= PSX_VSYNC_HORIZON_SITES) return 0;
    l.phys[l.count++] = phys;
    return 1;
}

// During a CD-ROM load, at a site of a class that may jump: the clock goes
// straight to the next device event (the CD-ROM interrupt when the next one
// is too close to be worth a jump), the devices due on the way serviced.
void event_horizon(CPUState *cpu) {
    const uint32_t site = cpu->gpr[RA] & 0x1FFFFFFFu;
    const int cls = listed(s_sites, site) ? 1 : listed(s_extra_sites, site) ? 2 : 0;
    if (!s_horizon_enabled || !cdrom_load_in_progress()) return;
    if (!(s_horizon_any || cls == 1 || (cls == 2 && s_extra_horizon_enabled))) return;
    // Devices exact first, so that the distance counts from now.
    psx_devices_mmio_sync();
    uint32_t l = cycles_to_next_event();
    if (l <= kHorizonNear) l = cdrom_cycles_to_irq(0xFFFFFFFFu);
    if (l < kHorizonMin || l > kHorizonMax) return;
    psx_advance_cycles(l);
    if (cls == 2) {
        ++s_n.extra_horizon_hits;
        s_n.extra_horizon_cycles += l;
    } else {
        ++s_n.horizon_hits;
        s_n.horizon_cycles += l;
    }
}

void store_word(CPUState *cpu, uint32_t pc, uint32_t address, uint32_t value) {
    g_debug_last_store_pc = pc;
    cpu->write_word(address, value);
}

void block_end(CPUState *cpu, uint32_t next) {
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, next);
}

// The guest function's path for a0 = -1 (f = its address):
//
//   f+00 lui v0, %hi(gpustat_ptr)       f+20 lw s0, 0(v0)       GPUSTAT
//   f+04 lw v0, %lo(gpustat_ptr)(v0)    f+24 lw v0, 0(v1)       TIMER1
//   f+08 lui v1, %hi(timer1_ptr)        f+28 lui v1, %hi(timer1_cache)
//   f+0C lw v1, %lo(timer1_ptr)(v1)     f+2C lw v1, %lo(timer1_cache)(v1)
//   f+10 addiu sp, sp, -32              f+30 nop
//   f+14 sw ra, 24(sp)                  f+34 subu v0, v0, v1
//   f+18 sw s1, 20(sp)                  f+38 bgez a0, ...       not taken
//   f+1C sw s0, 16(sp)                  f+3C andi s1, v0, 0xFFFF
//
//   f+40 lui v0, %hi(counter)           f+130 lw ra, 24(sp)
//   f+44 j f+130                        f+134 lw s1, 20(sp)
//   f+48 lw v0, %lo(counter)(v0)        f+138 lw s0, 16(sp)
//                                       f+13C jr ra
//                                       f+140 addiu sp, sp, 32
//
// The GPUSTAT and TIMER1 loads are charged without reading the registers
// (their values die before the function returns: s0 and s1 come back from
// the stack, v0 is the counter); they read as 0.
void query_path(CPUState *cpu) {
    const uint32_t f = s_cfg.func;
    ++g_psx_cyc_bb_defer;
    cpu->pc = 0;
    g_psx_last_fn_entry = f;

    psx_icache_fetch(cpu, f);
    psx_cyc_step(cpu, bit(V0));
    cpu->gpr[V0] = psx_cyc_load_word(cpu, s_cfg.gpustat_ptr, V0, bit(V0));
    psx_cyc_step(cpu, bit(V1));
    cpu->gpr[V1] = psx_cyc_load_word(cpu, s_cfg.timer1_ptr, V1, bit(V1));
    psx_icache_fetch(cpu, f + 0x10);
    psx_cyc_step(cpu, bit(SP));
    cpu->gpr[SP] -= 32;
    psx_cyc_step(cpu, bit(SP) | bit(RA));
    store_word(cpu, f + 0x14, cpu->gpr[SP] + 24, cpu->gpr[RA]);
    psx_cyc_step(cpu, bit(SP) | bit(S1));
    store_word(cpu, f + 0x18, cpu->gpr[SP] + 20, cpu->gpr[S1]);
    psx_cyc_step(cpu, bit(SP) | bit(S0));
    store_word(cpu, f + 0x1C, cpu->gpr[SP] + 16, cpu->gpr[S0]);
    psx_icache_fetch(cpu, f + 0x20);
    psx_cyc_load_word_timing_only(cpu, cpu->gpr[V0], S0, bit(V0));
    cpu->gpr[S0] = 0;
    psx_cyc_load_word_timing_only(cpu, cpu->gpr[V1], V0, bit(V1));
    cpu->gpr[V0] = 0;
    psx_cyc_step(cpu, bit(V1));
    cpu->gpr[V1] = psx_cyc_load_word(cpu, s_cfg.timer1_cache, V1, bit(V1));
    psx_icache_fetch(cpu, f + 0x30);
    psx_cyc_step(cpu, kNopMask);
    psx_cyc_step(cpu, bit(V0) | bit(V1));
    cpu->gpr[V0] -= cpu->gpr[V1];
    psx_cyc_step(cpu, bit(A0));
    psx_cyc_step(cpu, bit(V0) | bit(S1));
    cpu->gpr[S1] = cpu->gpr[V0] & 0xFFFFu;
    block_end(cpu, f + 0x40);

    psx_icache_fetch(cpu, f + 0x40);
    psx_cyc_step(cpu, bit(V0));
    psx_cyc_step(cpu, 0);
    cpu->gpr[V0] = psx_cyc_load_word(cpu, s_cfg.counter, V0, bit(V0));
    block_end(cpu, f + 0x130);

    psx_icache_fetch(cpu, f + 0x130);
    cpu->gpr[RA] = psx_cyc_load_word(cpu, cpu->gpr[SP] + 24, RA, bit(SP));
    cpu->gpr[S1] = psx_cyc_load_word(cpu, cpu->gpr[SP] + 20, S1, bit(SP));
    cpu->gpr[S0] = psx_cyc_load_word(cpu, cpu->gpr[SP] + 16, S0, bit(SP));
    psx_cyc_step(cpu, bit(RA) | bit(0));  // jr names rd = r0 too
    const uint32_t ra = cpu->gpr[RA];
    psx_icache_fetch(cpu, f + 0x140);
    psx_cyc_step(cpu, bit(SP));
    cpu->gpr[SP] += 32;
    block_end(cpu, ra);
    cpu->pc = ra;
    psx_cyc_bb_defer_end();
}

}  // namespace

extern "C" {

void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache) {
    s_cfg = Config{func, counter, gpustat_ptr, timer1_ptr, timer1_cache};
}

void psx_vsync_query_hle_set_enabled(int on) { s_enabled = on != 0; }
void psx_vsync_query_hle_set_horizon_enabled(int on) { s_horizon_enabled = on != 0; }
void psx_vsync_query_hle_set_extra_horizon_enabled(int on) { s_extra_horizon_enabled = on != 0; }

int psx_vsync_query_hle_set_horizon_any(int on) {
    s_horizon_any = on != 0;
    return s_horizon_any;
}

int psx_vsync_query_hle_add_event_horizon_site(uint32_t ra) { return add_site(s_sites, ra); }
int psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ra) { return add_site(s_extra_sites, ra); }

int psx_vsync_query_hle_try(CPUState *cpu, uint32_t addr) {
    if (s_cfg.func == 0 || addr != s_cfg.func) return 0;
    ++s_n.calls;
    if (!s_enabled || cpu->gpr[A0] != kModeQuery) {
        ++s_n.fallback_mode;
        return 0;
    }
    if (g_precise_mode) {
        ++s_n.fallback_diagnostic;
        return 0;
    }
    if (cpu->read_word(s_cfg.gpustat_ptr) != kGpustat || cpu->read_word(s_cfg.timer1_ptr) != kTimer1) {
        ++s_n.fallback_layout;
        return 0;
    }
    ++s_n.handled;
    event_horizon(cpu);
    query_path(cpu);
    return 1;
}

int psx_vsync_query_hle_stats_json(char *buf, size_t size) {
    typedef unsigned long long ull;
    return std::snprintf(buf, size,
                         "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,"
                         "\"calls\":%llu,\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,"
                         "\"fallback_layout\":%llu,\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,"
                         "\"extra_horizon_sites\":%u,\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
                         s_enabled, s_horizon_enabled, s_extra_horizon_enabled, s_horizon_any, (ull)s_n.calls,
                         (ull)s_n.handled, (ull)s_n.fallback_mode, (ull)s_n.fallback_diagnostic,
                         (ull)s_n.fallback_layout, s_sites.count, (ull)s_n.horizon_hits, (ull)s_n.horizon_cycles,
                         s_extra_sites.count, (ull)s_n.extra_horizon_hits, (ull)s_n.extra_horizon_cycles);
}

void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles) {
    if (hits) *hits = s_n.horizon_hits + s_n.extra_horizon_hits;
    if (cycles) *cycles = s_n.horizon_cycles + s_n.extra_horizon_cycles;
}

}  // extern "C"
