#include "fake_devices.h"

#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"

FakeWorld g_fake;

uint32_t FakeEventSource::distance() const {
    if (events.empty()) return 0xFFFFFFFFu;
    uint64_t e = events.front();
    if (e <= psx_cycle_count) return 0;
    uint64_t d = e - psx_cycle_count;
    return d > 0xFFFFFFFEu ? 0xFFFFFFFEu : (uint32_t)d;
}

void FakeEventSource::check_now() {
    while (!events.empty() && events.front() <= psx_cycle_count) {
        if (events.front() == psx_cycle_count) {
            ++hits;
        } else {
            ++overshoots;
        }
        events.pop_front();
    }
}

void FakeEventSource::advance(uint32_t n) {
    advanced += n;
    steps.push_back(n);
    check_now();
}

void fake_reset() {
    g_fake = FakeWorld{};
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    g_ds_recording = 0;
    g_event_step_conservative = 0;
    g_psx_load_delay = 1;
    psx_cycles_reset_for_boot();
    timers_init();
}

extern "C" {

// Devices.
uint32_t sio_cycles_to_irq(uint32_t) { return g_fake.sio.distance(); }
void sio_advance(uint32_t n) {
    if (g_fake.record_order) g_fake.order.push_back("sio");
    g_fake.sio.advance(n);
}
uint32_t cdrom_cycles_to_irq(uint32_t) { return g_fake.cdrom.distance(); }
void cdrom_advance(uint32_t n) {
    if (g_fake.record_order) g_fake.order.push_back("cdrom");
    g_fake.cdrom.advance(n);
}
uint32_t dma_cycles_to_internal_event(void) { return g_fake.dma.distance(); }
uint32_t dma_cycles_to_deliverable_irq(uint32_t) { return g_fake.dma_deliverable; }
void dma_advance(uint32_t n) {
    if (g_fake.record_order) g_fake.order.push_back("dma");
    g_fake.dma.advance(n);
}

// The same devices' registers and context, which the bus reaches: inert.
uint32_t sio_read(uint32_t) { return 0; }
void sio_write(uint32_t, uint32_t, int) {}
void sio_tick(uint32_t) {}
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
uint32_t dma_read(uint32_t) { return 0; }
void dma_write(uint32_t, uint32_t) {}
void dma_write_masked(uint32_t, uint32_t, uint32_t) {}
int32_t g_dma_exec_depth = 0;
int32_t g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_notify_game_started(void) {}
int cdrom_load_in_progress(void) { return 0; }

// Interrupt controller.
void interrupts_advance_cycles(uint32_t n) {
    if (g_fake.record_order) g_fake.order.push_back("interrupts");
    g_fake.vblank.advance(n);
}
void interrupts_service_scheduled_events(void) { ++g_fake.scheduled_event_calls; }
uint32_t interrupts_cycles_to_vblank(void) { return g_fake.vblank.distance(); }
uint32_t psx_spu_sample_event_cycles_to_next(void) { return g_fake.spu.distance(); }
void psx_spu_sample_event_service(void) {
    if (g_fake.record_order) g_fake.order.push_back("spu");
    g_fake.spu.check_now();
}
void psx_irq_raise(int bit, int source) { g_fake.irqs.push_back({bit, source, psx_cycle_count}); }
void psx_irq_refresh_cause_ip2(void) {}
void psx_check_interrupts(CPUState *) {}
void psx_check_interrupts_dispatch_entry(CPUState *, uint32_t) {}
void psx_rfe_escape_check(CPUState *) {}
void psx_check_interrupts_at(CPUState *, uint32_t resume_pc) {
    g_fake.checks.push_back({resume_pc, psx_cycle_count, g_psx_cyc_batch});
}
uint32_t psx_rfe_mark_escape(void) { return 0; }
void psx_restore_state_escape(void) {}
int psx_get_in_exception(void) { return g_fake.in_exception; }
uint64_t psx_exception_setjmp_epoch(void) { return 0; }
int psx_interrupt_delivery_needed(CPUState *) { return 0; }
// The controller's next-interrupt distance (the vsync-query replacement's
// event horizon asks it): no line is modelled as unmasked here.
uint32_t cycles_to_next_event(void) { return 0xFFFFFFFFu; }
// What the traps and the run loop use of the controller: no handler ever
// runs here, so there is nothing to leave.
uint32_t g_exc_escape_reason = 0;
void psx_exception_longjmp(void) {}
void psx_exception_take_pending_jump(void) {}
void psx_irq_arm_compiled_resume_pc(uint32_t) {}

// What the fatal freeze dump reads of the controller and the serial port:
// nothing was counted.
void psx_get_freeze_diag(uint64_t *total_checks, uint64_t *dispatch_count, int *in_exception,
                         uint64_t *cooldown_left, uint64_t *entries, uint64_t *reentry_blocks) {
    for (uint64_t *p : {total_checks, dispatch_count, cooldown_left, entries, reentry_blocks})
        if (p) *p = 0;
    if (in_exception) *in_exception = 0;
}
void sio_get_freeze_diag(int *pending, int *countdown, uint16_t *stat, uint16_t *ctrl, int *card_active) {
    for (int *p : {pending, countdown, card_active})
        if (p) *p = 0;
    if (stat) *stat = 0;
    if (ctrl) *ctrl = 0;
}
uint32_t sio_get_tx_writes(void) { return 0; }
uint32_t sio_get_mc_max_state(void) { return 0; }

// The mixed dispatch declines every target: the clock tests run translated
// code only (the real one would bring the interrupt controller along).
int dirty_ram_dispatch(CPUState *, uint32_t, uint32_t) { return 0; }

// The slice question never slices (the real slice runs the interpreter and
// delivers through the interrupt controller).
int psx_slice_block_impl(CPUState *, uint32_t, uint32_t, int) { return 0; }

// Slow loads (in place of the real ones, which the linker then leaves out):
// recorded, answer a fixed value, charge nothing.
int g_psx_load_delay = -1;
int psx_load_delay_enabled(void) {
    g_psx_load_delay = 1;
    return 1;
}
uint32_t psx_cyc_load_word_slow(CPUState *, uint32_t addr, uint32_t rt, uint32_t regmask) {
    g_fake.slow_loads.push_back({'w', addr, rt, regmask});
    return g_fake.slow_value;
}
uint32_t psx_cyc_load_half_slow(CPUState *, uint32_t addr, uint32_t rt, uint32_t regmask) {
    g_fake.slow_loads.push_back({'h', addr, rt, regmask});
    return g_fake.slow_value & 0xFFFF;
}
uint32_t psx_cyc_load_byte(CPUState *, uint32_t addr, uint32_t rt, uint32_t regmask) {
    g_fake.slow_loads.push_back({'b', addr, rt, regmask});
    return g_fake.slow_value & 0xFF;
}
void psx_cyc_load_word_timing_only(CPUState *, uint32_t addr, uint32_t rt, uint32_t regmask) {
    g_fake.slow_loads.push_back({'t', addr, rt, regmask});
}
uint32_t psx_cyc_lwc2_read(CPUState *, uint32_t addr) {
    g_fake.slow_loads.push_back({'2', addr, 0, 0});
    return g_fake.slow_value;
}

}  // extern "C"
