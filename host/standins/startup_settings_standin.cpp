// Stand-in for the start-up's settings.toml phase until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer startup_settings_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
