// Doubles of the phases after game.toml, linked into the program's own
// main for the process tests: the first of them says on stderr which
// game.toml the start-up took and what it left, then ends the start-up
// with exit code 0.
#include <cstdio>

#include "host/startup_phases.h"

StartupPhaseAnswer startup_settings_phase(StartupValues &v) {
    std::fprintf(stderr, "probe: config=%s title=%s\n", g_active_config_path.c_str(), v.window_title.c_str());
    v.exit_code = 0;
    return STARTUP_PHASE_END;
}
StartupPhaseAnswer startup_memcard_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
StartupPhaseAnswer startup_mods_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
StartupPhaseAnswer startup_worker_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
StartupPhaseAnswer launcher_handoff_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
StartupPhaseAnswer runtime_bringup_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
StartupPhaseAnswer guest_run_phase(StartupValues &) { return STARTUP_PHASE_NEXT; }
