// Cycle-accounted slow loads: the cost of a load by region, with the
// load-delay bookkeeping of CPUState.
//
// Called from translated code and the interpreter; a guest longjmp can cross
// these frames (a charge may service devices): plain C style only.
#include "core/psx_slow_loads.h"

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"

extern "C" {

int g_psx_load_delay = -1;
int g_psx_mmio_wait = -1;
int g_psx_poll_proof = -1;
const PsxLoadQuick g_psx_load_quick = {&g_dma_exec_depth, &g_ram_read_watch_active, &g_psx_poll_proof};

}  // extern "C"

namespace {

constexpr int kPollProofMax = 65535;

inline bool in_ram_window(uint32_t address) { return (address & 0x1F800000u) == 0; }

inline bool in_scratchpad(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFFu;
    return address < 0xC0000000u && p >= PSX_SCRATCHPAD_PHYS && p < PSX_SCRATCHPAD_PHYS + PSX_SCRATCHPAD_BYTES;
}

// The instruction's own cycle, the interlock on the registers it reads (r0
// excluded) and the commit of the load pending before it; afterwards no load
// is pending and nothing absorbs.
inline void load_issue(CPUState *cpu, uint32_t rt, uint32_t regmask) {
    psx_cyc_own_cycle(cpu);
    psx_cyc_clear_regs(cpu, regmask & ~1u);
    uint32_t p = cpu->pending_load_reg;
    if (p == rt) {  // back-to-back loads to one register
        cpu->load_countdown[0] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = 0;
    } else {
        cpu->load_countdown[p] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = (uint8_t)p;
        cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u));
    }
    cpu->load_countdown[cpu->absorb_reg] = 0;
    cpu->absorb_reg = 0;
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
}

// Extra cycles of PSX_POLL_PROOF for a load from the RAM window: straight
// onto the clock while that stays within the fast limit, else charged.
__attribute__((noinline)) void poll_proof_charge(uint32_t extra) {
    uint64_t limit = g_psx_cycle_fast_limit;
    if (limit && psx_cycle_count + extra <= limit) {
        psx_cycle_count += extra;
    } else {
        psx_cyc_charge(extra);
    }
}

// The region's latency charged (B + 2 when no load was pending before).
// RAM, the common case, decides inline.
inline void load_charge(CPUState *cpu, uint32_t address, PsxLoadKind kind) {
    static const uint8_t kRamLatency[4] = {5, 5, 5, 4};
    uint32_t base;
    bool ram = in_ram_window(address);
    if (ram) {
        base = kRamLatency[kind];
    } else if (in_scratchpad(address)) {
        cpu->pending_load_latency = 0;
        return;
    } else {
        base = psx_load_base_latency(address, kind);
    }
    cpu->pending_load_latency = base;
    psx_cyc_charge(cpu->prev_load_reg == PSX_NO_REG ? base + 2 : base);
    if (ram && !g_ls_replay_active) {
        int extra = g_psx_poll_proof;
        if (extra < 0) extra = psx_poll_proof_cycles();
        if (extra > 0) poll_proof_charge((uint32_t)extra);
    }
}

// The full timing of a load to rt (nothing when the model is off).
inline void load_timing(CPUState *cpu, uint32_t address, uint32_t rt, uint32_t regmask, PsxLoadKind kind) {
    if (!psx_cyc_load_delay_on()) return;
    load_issue(cpu, rt, regmask);
    load_charge(cpu, address, kind);
    cpu->pending_load_reg = (uint8_t)rt;
}

// Byte and LWC2 reads go straight to RAM when nothing watches the access.
inline bool direct_ram_read_ok(uint32_t address) {
    return !g_ls_mode && !g_ls_replay_active && !g_dma_exec_depth && address < 0xC0000000u &&
           in_ram_window(address) && !g_ds_recording && !g_ram_read_watch_active;
}

}  // namespace

extern "C" {

int psx_load_delay_enabled(void) {
    if (g_psx_load_delay < 0) {
        const char *v = std::getenv("PSX_LOAD_DELAY");
        g_psx_load_delay = (v && v[0] == '0') ? 0 : 1;
    }
    return g_psx_load_delay;
}

int psx_mmio_wait_enabled(void) {
    if (g_psx_mmio_wait < 0) {
        const char *v = std::getenv("PSX_MMIO_WAIT");
        g_psx_mmio_wait = (v && v[0] == '0') ? 0 : 1;
    }
    return g_psx_mmio_wait;
}

int psx_poll_proof_cycles(void) {
    if (g_psx_poll_proof < 0) {
        const char *v = std::getenv("PSX_POLL_PROOF");
        long n = 0;
        if (v && v[0]) {
            n = std::strtol(v, nullptr, 10);
            if (n < 0) n = 0;
            if (n > kPollProofMax) n = kPollProofMax;
        }
        g_psx_poll_proof = (int)n;
    }
    return g_psx_poll_proof;
}

uint32_t psx_load_base_latency(uint32_t address, PsxLoadKind kind) {
    static const uint8_t kRam[4] = {5, 5, 5, 4};
    static const uint8_t kSpu[4] = {38, 18, 18, 37};
    static const uint8_t kCdrom[4] = {26, 14, 8, 25};
    static const uint8_t kDevice[4] = {3, 3, 3, 2};
    static const uint8_t kFlat[4] = {2, 2, 2, 1};
    if (in_ram_window(address)) return kRam[kind];
    if (in_scratchpad(address)) return 0;
    uint32_t p = address & 0x1FFFFFFFu;
    // The I/O rows: 0x1F801000-0x1F802FFF, outside KSEG2 (the BIOS ROM and
    // the mod pools lie elsewhere by construction).
    if (address >= 0xC0000000u || p < 0x1F801000u || p >= 0x1F803000u) return kFlat[kind];
    if (!psx_mmio_wait_enabled()) return kFlat[kind];
    if (p >= 0x1F801C00u && p < 0x1F802000u) return kSpu[kind];
    if (p >= 0x1F801800u && p < 0x1F801810u) return kCdrom[kind];
    if ((p >= 0x1F801810u && p < 0x1F801818u) || (p >= 0x1F801820u && p < 0x1F801828u)) return kDevice[kind];
    if (p < 0x1F801024u || (p >= 0x1F801040u && p < 0x1F801060u) || (p >= 0x1F801070u && p < 0x1F801078u))
        return kDevice[kind];
    if (p >= 0x1F801080u && p < 0x1F801140u) return kDevice[kind];
    return kFlat[kind];
}

uint32_t psx_cyc_load_word_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    load_timing(cpu, addr, rt, regmask, PSX_LOAD_WORD);
    return psx_read_word(addr);
}

uint32_t psx_cyc_load_half_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    load_timing(cpu, addr, rt, regmask, PSX_LOAD_HALF);
    return psx_read_half(addr);
}

uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    load_timing(cpu, addr, rt, regmask, PSX_LOAD_BYTE);
    if (direct_ram_read_ok(addr)) return g_psx_ram[addr & g_psx_ram_mask];
    return psx_read_byte(addr);
}

void psx_cyc_load_word_timing_only(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    load_timing(cpu, addr, rt, regmask, PSX_LOAD_WORD);
}

uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr) {
    // No instruction step of its own: the absorbing overlap ends, the
    // latency is charged, and nothing is left pending (the target is a GTE
    // register).
    cpu->load_countdown[cpu->absorb_reg] = 0;
    cpu->absorb_reg = 0;
    load_charge(cpu, addr, PSX_LOAD_LWC2);
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
    if (direct_ram_read_ok(addr)) {
        uint32_t v;
        std::memcpy(&v, g_psx_ram + ((addr & g_psx_ram_mask) & ~3u), 4);
        return v;
    }
    return psx_read_word(addr);
}

}  // extern "C"
