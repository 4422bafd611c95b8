// Stand-in for the runtime bring-up until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer runtime_bringup_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
