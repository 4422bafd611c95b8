// Between the determinism self-check (selfcheck.cpp) and its phase
// (selfcheck_phase.cpp), which the execution core, the host frame and the
// render pass ask about at every turn: kept apart so that asking, and the
// interrupt check's poll outside a window, refer to nothing of the check's
// machinery (the snapshot, the digests, the devices).
#pragma once

#include <cstdint>

typedef struct CPUState CPUState;

// SELFCHECK_OFF to SELFCHECK_REPLAYING (state/selfcheck.h).
extern int g_selfcheck_phase;
// Moves the phase, publishing "a self-check runs" to the clock's idle gate.
void selfcheck_phase_set(int phase);
// The poll's work while a snapshot or a reload waits (phases 2 and 4),
// handed over when the check is armed; null before.
extern void (*g_selfcheck_poll_body)(CPUState *cpu, uint32_t pc);
