// Stand-in for the start-up's game.toml phase until it exists:
// the phase is absent from this build.
#include "host/startup_phases.h"

StartupPhaseAnswer startup_game_config_phase(StartupValues &) { return STARTUP_PHASE_ABSENT; }
