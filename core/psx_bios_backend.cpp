// The dispatcher loop shared by every BIOS image (fed with the image's
// table and parameters), and the generic entry points that forward to the
// active backend.
//
// Guest longjmps (an RFE leaving an interrupt handler, a thread switch)
// cross these frames: no objects with destructors, plain C state only.
#include "core/psx_bios_backend.h"

#include "core/bios_hle.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_segment_miss.h"

extern "C" {

int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
uint64_t g_psx_bail_flattened = 0;
uint64_t g_psx_bail_anomaly = 0;

}  // extern "C"

namespace {

constexpr uint32_t kJrT0 = 0x01000008u;  // jr $t0
constexpr uint32_t kRegT0 = 8;

inline bool in_range(uint32_t x, uint32_t lo, uint32_t hi) { return x - lo < hi - lo; }

// The parameters of the dispatcher loop that ran last.
const PsxDispatcherParams *s_routes_params = nullptr;

// A target the observer has seen already (psx_dispatch_observed).
uint32_t s_observed_target = 0;
bool s_observed = false;

inline bool in_scratchpad(uint32_t sp) { return sp - PSX_SCRATCHPAD_PHYS < PSX_SCRATCHPAD_BYTES; }

// The BIOS call trampolines at 0xA0, 0xB0 and 0xC0: the dispatcher follows
// them itself when RAM holds one of the two stub forms the kernels install,
// accounting their instructions; false when RAM holds anything else:
//   A: lui t0, hi / addiu t0, t0, lo / jr t0 / nop
//   B: addiu t0, zero, target / jr t0 / nop / nop
bool follow_trampoline(CPUState *cpu, uint32_t addr, uint32_t phys, uint32_t *next) {
    uint32_t w0 = cpu->read_word(phys), w1 = cpu->read_word(phys + 4);
    uint32_t w2 = cpu->read_word(phys + 8), w3 = cpu->read_word(phys + 12);
    if ((w0 >> 16) == 0x3C08u && (w1 >> 16) == 0x2508u && w2 == kJrT0 && w3 == 0) {
        static const uint32_t kMasks[4] = {0x100, 0x100, 0x101, 0x1};
        for (uint32_t i = 0; i < 4; ++i) {
            psx_icache_fetch(cpu, addr + 4 * i);
            psx_cyc_step(cpu, kMasks[i]);
        }
        *next = (w0 << 16) + (uint32_t)(int32_t)(int16_t)(w1 & 0xFFFFu);
        return true;
    }
    if ((w0 >> 16) == 0x2408u && w1 == kJrT0 && w2 == 0 && w3 == 0) {
        static const uint32_t kMasks[3] = {0x100, 0x100, 0x1};
        for (uint32_t i = 0; i < 3; ++i) {
            psx_icache_fetch(cpu, addr + 4 * i);
            psx_cyc_step(cpu, kMasks[i]);
        }
        *next = (uint32_t)(int32_t)(int16_t)(w0 & 0xFFFFu);
        return true;
    }
    return false;
}

// The dispatch key: RAM-window addresses through the RAM mask, the kernel's
// ROM source mapped onto its RAM keys, the shell window onto its ROM keys.
inline uint32_t dispatch_key(const PsxDispatcherParams *P, uint32_t addr, uint32_t phys) {
    if (!(addr & 0x1F800000u)) phys &= g_psx_ram_mask;
    if (in_range(phys, P->kernel_rom_lo, P->kernel_rom_hi)) return phys - P->kernel_rom_lo + P->kernel_key_lo;
    if (in_range(phys, P->shell_lo, P->shell_hi)) return phys - P->shell_lo + P->shell_rom;
    return phys;
}

// Binary search of the sorted table. Branch-free halving (the compare
// becomes a conditional move): dispatch keys arrive in no order a branch
// predictor could learn, and each mispredicted halving costs more than the
// compare itself.
const PsxDispatchEntry *table_find(const PsxDispatcherParams *P, uint32_t key) {
    uint32_t n = P->table_count;
    if (n == 0) return nullptr;
    const PsxDispatchEntry *base = P->table;
    while (n > 1) {
        uint32_t half = n / 2;
        base = base[half].key <= key ? base + half : base;
        n -= half;
    }
    return base->key == key ? base : nullptr;
}

// The address a key's translation was made for: RAM-kernel keys as they
// are, shell keys at their KSEG0 RAM address, other ROM keys through KSEG1.
inline uint32_t canonical_address(const PsxDispatcherParams *P, uint32_t key) {
    if (in_range(key, P->kernel_key_lo, P->kernel_key_hi)) return key;
    if (in_range(key, P->shell_rom, P->shell_rom + (P->shell_hi - P->shell_lo)))
        return key - P->shell_rom + 0x80000000u + P->shell_lo;
    if (key >= PSX_BIOS_ROM_PHYS) return key | 0xA0000000u;
    return key;
}

// Runs the address through the mixed dispatch unless the classification
// leaves it to the table; true when something ran it.
bool classify_and_run_mixed(const PsxDispatcherParams *P, CPUState *cpu, uint32_t addr, uint32_t phys,
                            uint32_t return_pc) {
    bool text = psx_game_address_in_text(addr) != 0;
    if (in_range(phys, P->shell_lo, P->shell_hi)) {
        if (fntrace_is_game_started()) {
            if (text) dirty_ram_text_native_ok(phys);  // its page bookkeeping
            return dirty_ram_dispatch(cpu, addr, return_pc) != 0;
        }
        if (text && dirty_ram_text_native_ok(phys)) return dirty_ram_dispatch(cpu, addr, return_pc) != 0;
    }
    if (text && dirty_ram_is_dirty(phys)) return dirty_ram_dispatch(cpu, addr, return_pc) != 0;
    return false;
}

// One target from the table (or the mixed dispatch, or the unknown-target
// trap when nothing has code for it).
void run_from_table(const PsxDispatcherParams *P, CPUState *cpu, uint32_t addr, uint32_t phys, uint32_t return_pc) {
    uint32_t key = dispatch_key(P, addr, phys);
    const PsxDispatchEntry *row = table_find(P, key);
    if (row && in_range(key, P->kernel_key_lo, P->kernel_key_hi) && !psx_kernel_bless_dispatchable(key))
        row = nullptr;  // its RAM copy no longer matches the image: the interpreter runs it
    if (!row) {
        if (!dirty_ram_dispatch(cpu, addr, return_pc)) psx_unknown_dispatch(cpu, addr, key);
        return;
    }
    g_debug_current_func_addr = key;
    debug_server_trace_dispatch(key);
    PsxTranslatedFn fn = row->fn;
    if (P->extra_fn && addr == P->extra_addr) {
        fn = P->extra_fn;  // that alias has a translation of its own: no miss
    } else {
        uint32_t canonical = canonical_address(P, key);
        if ((addr ^ canonical) > 0x1FFFFFFFu)
            psx_segment_miss_record_kind(addr, canonical, cpu->gpr[31], cpu->gpr[29], (uint32_t)s_frame_count, 1);
    }
    fn(cpu);
    ++g_dispatch_static_hits;
}

}  // namespace

extern "C" {

PsxDispatchObserver g_psx_dispatch_observer = nullptr;
PsxDispatchObserverQuiet g_psx_dispatch_observer_quiet = {nullptr, 0, 0, 0};
uint32_t psx_dispatch_routes_gen = 0;

void psx_dispatch_observed(uint32_t target) {
    s_observed_target = target;
    s_observed = true;
}

int psx_dispatch_routes_to_mixed(uint32_t phys, uint32_t length) {
    const PsxDispatcherParams *P = s_routes_params;
    if (!P || length == 0) return 0;
    const uint64_t end = (uint64_t)phys + length;  // exclusive
    auto overlaps = [&](uint32_t lo, uint32_t hi) { return lo < hi && phys < hi && end > lo; };
    if (overlaps(0xA0u, 0xC4u)) return 0;                 // the trampolines
    if (overlaps(P->shell_lo, P->shell_hi)) return 0;     // the shell window (and its keys)
    if (overlaps(P->kernel_rom_lo, P->kernel_rom_hi)) return 0;
    const uint32_t shell_entry = psx_bios_image.shell_entry_phys;
    if (shell_entry && shell_entry >= phys && shell_entry < end) return 0;
    if (P->extra_fn && (P->extra_addr & 0x1FFFFFFFu) >= phys && (P->extra_addr & 0x1FFFFFFFu) < end) return 0;
    // The first table key at or above phys.
    const PsxDispatchEntry *t = P->table;
    uint32_t lo = 0, hi = P->table_count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t[mid].key < phys)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < P->table_count && t[lo].key < end ? 0 : 1;
}

void psx_dispatch_impl(const PsxDispatcherParams *P, CPUState *cpu, uint32_t target, uint32_t return_pc) {
    if (P != s_routes_params) {
        s_routes_params = P;
        ++psx_dispatch_routes_gen;
    }
    const int depth0 = g_psx_dispatch_depth++;
    const uint32_t sp0 = cpu->gpr[29];
    uint32_t addr = target;
    for (;;) {
        if (g_psx_dispatch_observer) {
            if ((!s_observed || addr != s_observed_target) && psx_dispatch_observer_wanted(addr, psx_get_cycle_count()))
                addr = g_psx_dispatch_observer(cpu, addr);
            s_observed = false;
        }
        fntrace_record(cpu, addr);
        cpu->pc = 0;
        uint32_t phys = addr & 0x1FFFFFFFu;
        bool handled = false;

        if (g_psx_bios_hle_hook && g_psx_bios_hle_hook(cpu, phys)) {
            cpu->pc = cpu->gpr[31];
            if (in_range(phys, P->shell_lo, P->shell_hi) && psx_game_address_in_text(addr))
                dirty_ram_text_native_ok(phys);
            handled = true;
        } else if (phys == 0xA0u || phys == 0xB0u || phys == 0xC0u) {
            uint32_t next = 0;
            if (follow_trampoline(cpu, addr, phys, &next)) {
                cpu->gpr[kRegT0] = next;
                cpu->pc = next;
                handled = true;
            }
        }
        if (!handled && !classify_and_run_mixed(P, cpu, addr, phys, return_pc))
            run_from_table(P, cpu, addr, phys, return_pc);

        // After every run.
        psx_rfe_escape_check(cpu);
        const uint32_t pc = cpu->pc;
        if (g_psx_call_bail) {
            if (return_pc != 0 && pc == return_pc && cpu->gpr[29] == sp0) {
                ++g_psx_bail_resolved;
                g_psx_call_bail = 0;
                break;  // the call returned
            }
            if (depth0 != 0) {  // an outer loop owns the bail
                --g_psx_dispatch_depth;
                return;
            }
            ++g_psx_bail_flattened;
            g_psx_call_bail = 0;
            addr = pc;
            continue;
        }
        if (pc != 0) {
            if (return_pc == 0 || pc != return_pc) {
                addr = pc;
                continue;
            }
            // Back at the return address: the call has returned with the
            // starting stack, or when the callee switched stacks between
            // main RAM and the scratchpad and ra agrees.
            uint32_t sp = cpu->gpr[29];
            if (sp == sp0 || (in_scratchpad(sp0) != in_scratchpad(sp) && cpu->gpr[31] == return_pc)) break;
            addr = pc;
            continue;
        }
        if (return_pc == 0) {  // nothing to run next: the run ends
            --g_psx_dispatch_depth;
            if (depth0 == 0) psx_check_interrupts(cpu);
            return;
        }
        if (cpu->gpr[29] == sp0 && cpu->gpr[31] == return_pc) break;
        // The callee stopped with another stack or return address: a bail.
        ++g_psx_bail_first;
        g_psx_call_bail = 1;
        cpu->pc = cpu->gpr[31];
        if (depth0 != 0) {
            --g_psx_dispatch_depth;
            return;
        }
        ++g_psx_bail_flattened;
        g_psx_call_bail = 0;
        addr = cpu->gpr[31];
    }

    // The call returned.
    --g_psx_dispatch_depth;
    cpu->pc = 0;
    if (depth0 == 0) {
        psx_check_interrupts_at(cpu, return_pc);
        if (cpu->pc == return_pc) cpu->pc = 0;
    }
}

void psx_dispatch(CPUState *cpu, uint32_t target) {
    const PsxBiosBackend *b = psx_bios_active;
    if (b && b->dispatch) b->dispatch(cpu, target);
}

void psx_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    const PsxBiosBackend *b = psx_bios_active;
    if (b && b->dispatch_call) b->dispatch_call(cpu, target, return_pc);
}

}  // extern "C"
