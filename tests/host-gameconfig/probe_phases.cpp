// Doubles of the phases after the start-up worker's join, linked into the
// program's own main for the process tests: the first of them says on
// stderr which game.toml the start-up took and what it left, then ends the
// start-up with exit code 0. The phases in between (settings.toml, memory
// cards, mods, worker, launcher decision) are the real ones.
#include <cstdio>

#include "host/startup_phases.h"

StartupPhaseAnswer runtime_bringup_phase(StartupValues &v) {
    std::fprintf(stderr, "probe: config=%s title=%s\n", g_active_config_path.c_str(), v.window_title.c_str());
    v.exit_code = 0;
    return STARTUP_PHASE_END;
}
StartupPhaseAnswer guest_run_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
