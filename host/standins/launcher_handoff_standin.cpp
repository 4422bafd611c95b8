// Stand-in for the launcher decision and hand-off until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer launcher_handoff_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
