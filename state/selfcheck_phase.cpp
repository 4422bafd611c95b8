// The determinism self-check's phase, the queries about it and the gate of
// its poll (see state/selfcheck.h); the check itself moves the phase and
// does the poll's work (state/selfcheck.cpp).
#include "state/selfcheck.h"

#include "core/psx_irq_gate.h"
#include "core/psx_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/render_pass_neighbours.h"
#include "state/selfcheck_internal.h"

int g_selfcheck_phase = SELFCHECK_OFF;
void (*g_selfcheck_poll_body)(CPUState *cpu, uint32_t pc) = nullptr;

void selfcheck_phase_set(int phase) {
    g_selfcheck_phase = phase;
    psx_irq_idle_gate_set(PSX_IDLE_GATE_SELFCHECK, phase != SELFCHECK_OFF);
}

extern "C" {

void psx_selfcheck_poll(CPUState *cpu, uint32_t pc) {
    const int phase = g_selfcheck_phase;
    if ((phase != SELFCHECK_SNAP_PENDING && phase != SELFCHECK_LOAD_PENDING) || !cpu || !g_selfcheck_poll_body) return;
    g_selfcheck_poll_body(cpu, pc);
}

int psx_selfcheck_enabled(void) { return g_selfcheck_phase != SELFCHECK_OFF; }
int psx_selfcheck_defer_present(void) { return g_selfcheck_phase >= SELFCHECK_SNAP_PENDING; }
int psx_selfcheck_resim_active(void) { return g_selfcheck_phase >= SELFCHECK_RECORDING; }
int psx_selfcheck_replay_input(void) { return g_selfcheck_phase >= SELFCHECK_LOAD_PENDING; }
int psx_selfcheck_input_locked(void) { return g_selfcheck_phase >= SELFCHECK_RECORDING; }

}  // extern "C"
