// Stand-in for the start-up's memory-card folder and game options until
// they exist: the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer startup_memcard_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
