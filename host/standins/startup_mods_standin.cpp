// Stand-in for the start-up's mod runtime phase until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer startup_mods_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
