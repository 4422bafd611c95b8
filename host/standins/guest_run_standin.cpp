// Stand-in for the guest run and shutdown until it exists:
// the phase is absent from this build, and nothing is shut down.
#include "host/host_frame_neighbours.h"
#include "host/startup_phases.h"

StartupPhaseAnswer guest_run_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
void shutdown_runtime() {}
