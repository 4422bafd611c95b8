// Stand-in for the start-up worker until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer startup_worker_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
