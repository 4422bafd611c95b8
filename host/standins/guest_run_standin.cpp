// Stand-in for the guest run and shutdown until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer guest_run_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
