// The master clock and device scheduling: the device service, the slow
// charging path, cycle replay, the render-pass freeze, idle skipping, reset
// and resynchronisation.
//
// Everything here runs on the main thread and can be crossed by a guest
// longjmp (a charge services devices, a device can end up in an interrupt
// check): plain C style only, no objects with destructors.
#include "core/psx_cycles.h"

#include <cstdlib>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/starvation_ring.h"
#include "core/timers.h"

extern "C" {

uint64_t psx_cycle_count = 0;
uint64_t psx_next_service_cycle = 0;
int psx_in_device_service = 0;
int g_event_step_conservative = 0;
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
int g_psx_cyc_bb_defer = 0;
uint32_t *g_psx_cyc_local_acc = nullptr;

int g_psx_render_pass_active = 0;
uint64_t g_psx_cycle_fast_limit = 0;
uint32_t g_psx_irq_gate = 0;
uint32_t g_psx_idle_gate = 0;
PsxIdleQuick g_psx_idle_quick = {};
uint32_t g_psx_out_of_line_epoch = 0;
uint64_t g_psx_spin_passes = 0;

int g_idle_skip_enabled = -1;
int g_idle_note_suppress = 0;
uint64_t g_idle_skip_count = 0;
uint64_t g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0;
uint32_t g_idle_skip_last_quantum = 0;

int g_plp_cycle_diag = 0;
uint64_t g_plp_svc_calls = 0;
uint64_t g_plp_adv_calls = 0;
uint64_t g_plp_adv_sum = 0;
uint32_t g_plp_adv_max_chunk = 0;

// The interrupt controller keeps it (core/interrupts.h); it lives here so
// that the clock needs no more of the controller than its vblank distance.
int g_vblank_held_for_card = 0;

}  // extern "C"

namespace {

constexpr uint64_t kWatchdogPeriod = 0x10000;
constexpr uint64_t kPcSamplePeriod = 0x100000;
constexpr uint32_t kIdleQuantumMax = 32768;  // cycles per pass of a loop worth skipping
constexpr uint32_t kIdleStreakToSkip = 4;    // identical passes before the first skip
constexpr uint32_t kIdleStreakCap = 999999;
constexpr int kIdleNoPattern = -2;           // progress register: no pattern yet
constexpr int kIdleNoCounter = -1;           // progress register: nothing changes per pass

uint64_t s_devices_synced = 0;  // all devices advanced up to this cycle
uint64_t s_next_watchdog = 0;
uint64_t s_next_pc_sample = 0;

int s_cycle_replay_active = 0;
uint64_t s_cycle_replay_live = 0;

uint64_t s_freeze_start = 0;
uint64_t s_freeze_limit = 0;
PsxCycleFreezeOverrun s_freeze_overrun = nullptr;

// The idle loop being watched: its pc, the store and MMIO counts at the last
// visit, whether a snapshot is held and the clock then (the part the
// interrupt check reads inline, g_psx_idle_quick), the snapshot's
// registers, and the per-pass pattern.
struct IdleLoop {
    uint32_t regs[32];  // r1..r31 used
    uint32_t hi, lo;
    uint32_t quantum;
    int progress_reg;
    int delta;
    uint32_t streak;
};
IdleLoop s_idle;
PsxIdleQuick &s_watch = g_psx_idle_quick;

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Cycles to the nearest event of any device; 0 becomes 1.
uint32_t next_event_distance() {
    uint32_t e = interrupts_cycles_to_vblank();
    e = min_u32(e, timers_cycles_to_irq(0xFFFFFFFFu));
    e = min_u32(e, cdrom_cycles_to_irq(0xFFFFFFFFu));
    e = min_u32(e, dma_cycles_to_internal_event());
    e = min_u32(e, sio_cycles_to_irq(0xFFFFFFFFu));
    e = min_u32(e, psx_spu_sample_event_cycles_to_next());
    return e ? e : 1;
}

// Advances the clock and every device by m cycles, in the device order.
void step_devices(uint32_t m) {
    psx_cycle_count += m;
    sio_advance(m);
    cdrom_advance(m);
    dma_advance(m);
    timers_advance(m);
    interrupts_advance_cycles(m);
    psx_spu_sample_event_service();
}

void place_service_point() {
    psx_next_service_cycle = psx_cycle_count + min_u32(next_event_distance(), PSX_SERVICE_HORIZON);
}

// A render pass reached its service point: devices stay where they are, the
// point moves on, and an overrun of the pass's limit is reported once.
void render_pass_service_point() {
    g_psx_cycle_fast_limit = 0;
    psx_next_service_cycle = psx_cycle_count + PSX_SERVICE_HORIZON;
    uint64_t run = psx_cycle_count - s_freeze_start;
    if (s_freeze_limit && run > s_freeze_limit && s_freeze_overrun) {
        PsxCycleFreezeOverrun overrun = s_freeze_overrun;
        s_freeze_overrun = nullptr;
        overrun(run);
    }
}

void idle_forget() {
    s_watch.pc = 0;
    s_idle.streak = 0;
    s_idle.quantum = 0;
    s_idle.progress_reg = kIdleNoPattern;
    s_idle.delta = 0;
    s_watch.have_snapshot = 0;
}

void idle_snapshot(const CPUState *cpu, uint64_t now, uint64_t stores, uint64_t mmio) {
    for (int r = 1; r < 32; ++r) s_idle.regs[r] = cpu->gpr[r];
    s_idle.hi = cpu->hi;
    s_idle.lo = cpu->lo;
    s_watch.cycle = now;
    s_watch.stores = stores;
    s_watch.mmio = mmio;
    s_watch.have_snapshot = 1;
}

void idle_look(CPUState *cpu, uint32_t pc);

void idle_reset_pattern() {
    s_idle.progress_reg = kIdleNoPattern;
    s_idle.streak = 0;
    s_idle.quantum = 0;
    s_idle.delta = 0;
}

bool env_starts_with_1(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] == '1';
}

// Only while the post-load probe watches.
__attribute__((noinline, cold)) void plp_note_advance(uint32_t n) {
    ++g_plp_adv_calls;
    g_plp_adv_sum += n;
    if (n > g_plp_adv_max_chunk) g_plp_adv_max_chunk = n;
}

}  // namespace

extern "C" {

void psx_devices_service_to_now(void) {
    ++g_psx_out_of_line_epoch;
    if (g_psx_render_pass_active) {
        render_pass_service_point();
        return;
    }
    if (psx_in_device_service) return;  // a device charging cycles does not re-enter

    if (g_plp_cycle_diag) ++g_plp_svc_calls;
    uint64_t target = psx_cycle_count;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;

    if (s_devices_synced < target) {
        psx_cycle_count = s_devices_synced;
        interrupts_service_scheduled_events();
        while (psx_cycle_count < target) {
            uint32_t rem = (uint32_t)(target - psx_cycle_count);
            if (rem == 0) rem = 1;
            uint32_t e = next_event_distance();
            uint32_t n = min_u32(e, rem);
            if (n > 1 && e <= rem) {
                // Land on the event cycle with a step of its own.
                step_devices(n - 1);
                step_devices(1);
            } else {
                step_devices(n);
            }
            interrupts_service_scheduled_events();
        }
        s_devices_synced = target;
    }

    place_service_point();
    psx_in_device_service = 0;

    if (target >= s_next_watchdog) {
        s_next_watchdog = target + kWatchdogPeriod;
        starvation_watchdog_check();
    }
    if (target >= s_next_pc_sample) {
        s_next_pc_sample = target + kPcSamplePeriod;
        starvation_ring_pc_sample();
    }
}

void psx_advance_cycles_slow(uint32_t n) {
    ++g_psx_out_of_line_epoch;
    if (g_ls_replay_active) {
        if (s_cycle_replay_active) psx_cycle_count += n;
        return;
    }
    if (n == 0) return;
    if (g_plp_cycle_diag) plp_note_advance(n);
    if (g_psx_render_pass_active) {
        psx_cycle_count += n;
        if (psx_cycle_count >= psx_next_service_cycle) render_pass_service_point();
        return;
    }
    if (g_event_step_conservative) {
        if (psx_in_device_service) {  // a device charging while it is being stepped
            psx_cycle_count += n;
            return;
        }
        psx_in_device_service = 1;
        interrupts_service_scheduled_events();
        for (uint32_t i = 0; i < n; ++i) {
            step_devices(1);
            interrupts_service_scheduled_events();
        }
        psx_in_device_service = 0;
        psx_next_service_cycle = 0;  // every later charge services at once
        s_devices_synced = psx_cycle_count;
        return;
    }
    psx_cycle_count += n;
    if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

void psx_devices_mmio_sync(void) {
    psx_cyc_batch_flush();
    if (g_psx_render_pass_active) {
        render_pass_service_point();
        return;
    }
    if (s_devices_synced != psx_cycle_count) {
        if (!psx_in_device_service) psx_devices_service_to_now();
    } else {
        place_service_point();  // the access may have changed a device's next event
    }
    // The access may end the card exchange that holds a due vertical blank
    // back: the charge after it services, which raises the blank then.
    if (g_vblank_held_for_card && psx_next_service_cycle > psx_cycle_count + 1)
        psx_next_service_cycle = psx_cycle_count + 1;
}

void psx_devices_mmio_written(void) {
    if (g_psx_render_pass_active || psx_in_device_service) return;
    // The devices' distances count from where they were last stepped.
    uint64_t point = s_devices_synced + min_u32(next_event_distance(), PSX_SERVICE_HORIZON);
    if (point < psx_next_service_cycle) psx_next_service_cycle = point;
}

uint64_t psx_devices_synced_cycle(void) { return s_devices_synced; }

int psx_cycle_replay_begin(uint64_t count) {
    if (!g_ls_replay_active || s_cycle_replay_active) return 0;
    s_cycle_replay_live = psx_cycle_count;
    psx_cycle_count = count;
    s_cycle_replay_active = 1;
    return 1;
}

void psx_cycle_replay_charge(uint32_t n) {
    if (s_cycle_replay_active) psx_cycle_count += n;
}

uint64_t psx_cycle_replay_end(void) {
    uint64_t replayed = psx_cycle_count;
    if (s_cycle_replay_active) {
        psx_cycle_count = s_cycle_replay_live;
        s_cycle_replay_active = 0;
    }
    return replayed;
}

void psx_event_step_conservative_env_init(void) {
    if (env_starts_with_1("PSX_EVENT_STEP_CONSERVATIVE")) g_event_step_conservative = 1;
}

int psx_idle_skip_is_enabled(void) {
    if (psx_netplay_active() || psx_selfcheck_enabled()) return 0;
    if (g_idle_skip_enabled < 0) g_idle_skip_enabled = env_starts_with_1("PSX_IDLE_SKIP") ? 1 : 0;
    return g_idle_skip_enabled;
}

uint32_t psx_idle_cycles_to_next_observable_event(void) {
    uint32_t mask = i_mask;
    // A blank that card traffic holds back counts as due: a serial event the
    // mask hides can let it go.
    uint32_t e = g_vblank_held_for_card ? 0 : interrupts_cycles_to_vblank();
    e = min_u32(e, timers_cycles_to_irq(mask));
    e = min_u32(e, cdrom_cycles_to_irq(mask));
    e = min_u32(e, dma_cycles_to_deliverable_irq(mask));
    e = min_u32(e, sio_cycles_to_irq(mask));
    if (mask & (1u << 9)) e = min_u32(e, psx_spu_sample_event_cycles_to_next());
    return e ? e : 1;
}

void psx_idle_note_check(CPUState *cpu, uint32_t pc) {
    if (g_ls_replay_active || g_idle_note_suppress) return;
    if (!psx_idle_skip_is_enabled()) return;  // also off under netplay and the self-check
    if (psx_get_in_exception()) {
        idle_forget();
        return;
    }
    idle_look(cpu, pc);
}

void psx_idle_note_check_outside_handler(CPUState *cpu, uint32_t pc) {
    if (g_ls_replay_active || g_idle_note_suppress) return;
    idle_look(cpu, pc);
}

}  // extern "C"

namespace {

// The detector proper, once it is on and no handler runs.
void idle_look(CPUState *cpu, uint32_t pc) {
    if (pc == 0 || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        idle_forget();
        return;
    }

    uint64_t now = psx_get_cycle_count();
    uint64_t stores = g_guest_store_count;
    uint64_t mmio = g_mmio_access_count;
    if (pc != s_watch.pc || stores != s_watch.stores || mmio != s_watch.mmio) {
        // A new loop, or the loop did something observable: start over.
        idle_forget();
        s_watch.pc = pc;
        s_watch.stores = stores;
        s_watch.mmio = mmio;
        return;
    }
    if (!s_watch.have_snapshot) {
        idle_snapshot(cpu, now, stores, mmio);
        idle_reset_pattern();
        return;
    }

    // What changed in one pass: nothing, or one register down by exactly 1.
    int changed_reg = kIdleNoCounter;
    int changes = 0;
    bool counter_like = cpu->hi == s_idle.hi && cpu->lo == s_idle.lo;
    for (int r = 1; r < 32 && counter_like; ++r) {
        if (cpu->gpr[r] == s_idle.regs[r]) continue;
        if (++changes > 1 || cpu->gpr[r] != s_idle.regs[r] - 1u) {
            counter_like = false;
            break;
        }
        changed_reg = r;
    }
    uint64_t q = now - s_watch.cycle;
    if (!counter_like || q < 1 || q > kIdleQuantumMax) {
        idle_reset_pattern();
    } else {
        int delta = changed_reg == kIdleNoCounter ? 0 : -1;
        if (s_idle.quantum == (uint32_t)q && s_idle.progress_reg == changed_reg && s_idle.delta == delta) {
            if (s_idle.streak <= kIdleStreakCap) ++s_idle.streak;
        } else {
            s_idle.quantum = (uint32_t)q;
            s_idle.progress_reg = changed_reg;
            s_idle.delta = delta;
            s_idle.streak = 1;
        }
    }
    idle_snapshot(cpu, now, stores, mmio);
    if (s_idle.streak < kIdleStreakToSkip) return;

    // Skip whole passes up to the next event the guest could observe.
    uint32_t quantum = s_idle.quantum;
    uint32_t event = psx_idle_cycles_to_next_observable_event();
    if (quantum >= event) return;
    uint64_t passes = ((uint64_t)quantum + event - 1) / quantum;
    uint64_t skip;
    int counter = s_idle.progress_reg;
    if (counter == kIdleNoCounter) {
        skip = (uint64_t)quantum * passes;
        if (skip > PSX_IDLE_SKIP_MAX) return;
    } else {
        // The counter as the guest's countdown sees it: at 1 or below (0 or
        // negative) the loop is about to leave, or left its count behind.
        int32_t v = (int32_t)cpu->gpr[counter];
        if (v <= 1) return;
        uint64_t n = (uint64_t)(v - 1) < passes ? (uint64_t)(v - 1) : passes;
        if (n == 0) return;
        skip = (uint64_t)quantum * n;
        if (skip > PSX_IDLE_SKIP_MAX) return;
        cpu->gpr[counter] = (uint32_t)v - (uint32_t)n;  // the counter never goes below 1
    }

    ++g_idle_skip_count;
    g_idle_skip_cycles += skip;
    g_idle_skip_last_pc = pc;
    g_idle_skip_last_quantum = quantum;
    psx_advance_cycles((uint32_t)skip);
    s_idle.streak = 0;
    idle_snapshot(cpu, psx_get_cycle_count(), g_guest_store_count, g_mmio_access_count);
}

}  // namespace

extern "C" {

void psx_cycles_drop_open_charges(void) {
    if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
}

void psx_cycles_resync_after_restore(CPUState *cpu) {
    psx_cycles_drop_open_charges();
    psx_next_service_cycle = 0;  // the next charge services
    psx_in_device_service = 0;
    idle_forget();
    s_devices_synced = psx_cycle_count;
    s_watch.cycle = psx_cycle_count;
    if (cpu) {
        for (int i = 0; i < 33; ++i) cpu->load_countdown[i] = 0;
        cpu->absorb_reg = 0;
        cpu->prev_load_reg = (uint8_t)PSX_NO_REG;
        cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
        cpu->pending_load_latency = 0;
        cpu->muldiv_ready_cycle = psx_cycle_count;
        cpu->gte_ready_cycle = psx_cycle_count;
    }
    dirty_ram_ld_delay_discard();
    dirty_ram_irq_ambient_resync_after_restore();
}

void psx_cycles_reset_for_boot(void) {
    psx_cycles_drop_open_charges();
    psx_cycle_count = 0;
    s_devices_synced = 0;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    s_next_watchdog = 0;
    s_next_pc_sample = 0;
    idle_forget();
    s_watch.cycle = 0;
}

uint32_t psx_cycles_snapshot_bytes(void) { return PSX_CYCLES_SNAPSHOT_BYTES; }

int psx_cycles_snapshot_write(uint8_t *out, uint32_t size) {
    if (!out || size < PSX_CYCLES_SNAPSHOT_BYTES) return 0;
    psx_cyc_batch_flush();
    for (uint32_t b = 0; b < 8; ++b) out[b] = (uint8_t)(psx_cycle_count >> (8 * b));
    return 1;
}

int psx_cycles_snapshot_read(const uint8_t *data, uint32_t size) {
    if (!data || size != PSX_CYCLES_SNAPSHOT_BYTES) return 0;
    uint64_t clock = 0;
    for (uint32_t b = 0; b < 8; ++b) clock |= (uint64_t)data[b] << (8 * b);
    psx_cycle_count = clock;
    return 1;
}

void psx_cycles_watchdog_fire(void) { starvation_watchdog_check(); }
void psx_cycles_pc_sample_fire(void) { starvation_ring_pc_sample(); }

int psx_cycle_freeze_begin(PsxCycleFreezeState *state, uint64_t limit, PsxCycleFreezeOverrun overrun) {
    if (!state || g_psx_render_pass_active) return 0;
    state->clock = psx_cycle_count;
    state->next_service_cycle = psx_next_service_cycle;
    state->fast_limit = g_psx_cycle_fast_limit;
    state->batch = g_psx_cyc_batch;
    state->batch_limit = g_psx_cyc_batch_limit;
    state->local_acc = g_psx_cyc_local_acc;
    state->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
    state->in_device_service = psx_in_device_service;
    state->bb_defer = g_psx_cyc_bb_defer;

    s_freeze_start = psx_cycle_count;
    psx_next_service_cycle = psx_cycle_count + PSX_SERVICE_HORIZON;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_in_device_service = 0;
    s_freeze_limit = limit;
    s_freeze_overrun = overrun;
    g_psx_render_pass_active = 1;
    g_psx_cycle_fast_limit = 0;
    return 1;
}

void psx_cycle_freeze_end(const PsxCycleFreezeState *state) {
    g_psx_render_pass_active = 0;
    s_freeze_overrun = nullptr;
    s_freeze_limit = 0;
    if (!state) return;
    psx_cycle_count = state->clock;  // the pass's cycles are discarded
    psx_next_service_cycle = state->next_service_cycle;
    g_psx_cycle_fast_limit = state->fast_limit;
    g_psx_cyc_batch = state->batch;
    g_psx_cyc_batch_limit = state->batch_limit;
    g_psx_cyc_local_acc = state->local_acc;
    if (state->local_acc) *state->local_acc = state->local_acc_value;
    psx_in_device_service = state->in_device_service;
    g_psx_cyc_bb_defer = state->bb_defer;
}

}  // extern "C"
