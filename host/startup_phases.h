// The start-up's phases after the command line, in the order they run.
// Each is one call into the module that carries it out; until a module
// exists its stand-in (host/standins/<module>_standin.cpp) answers
// STARTUP_PHASE_ABSENT, and the start-up stops there with one line saying
// what this build cannot do yet and exit code 1.
//
//   startup_game_config_phase  game.toml; then mark "host:game_config_done"
//   startup_settings_phase     settings.toml, the mod-owned clamps and the
//                              display's environment overrides
//                              (host/startup_settings.h)
//   startup_memcard_phase      the memory-card folder and game options
//   startup_mods_phase         the mod runtime on the "mods" folder
//                              mark "host:pre_overlay_worker"
//   startup_worker_phase       the start-up worker, when game.toml switches
//                              the overlay cache on (host/startup_worker.h)
//   launcher_handoff_phase     the launcher decision, SDL_Init (marks
//                              "host:before_sdl_init", "host:after_sdl_init")
//                              and the launcher window (host/launcher_handoff.h)
//   startup_worker_join_phase  the worker joined; what it carried ends the
//                              start-up
//   runtime_bringup_phase      disc, mods, BIOS, devices, window, audio,
//                              netplay, savestates
//   guest_run_phase            the guest run, exit trace and shutdown
#ifndef PSX_HOST_STARTUP_PHASES_H
#define PSX_HOST_STARTUP_PHASES_H

#include "host/startup_globals.h"

enum StartupPhaseAnswer {
    STARTUP_PHASE_ABSENT = 0,  // the phase's module is not in this build
    STARTUP_PHASE_NEXT = 1,    // go on with the next phase
    STARTUP_PHASE_END = 2      // the process ends with values.exit_code
};

StartupPhaseAnswer startup_game_config_phase(StartupValues &values);
StartupPhaseAnswer startup_settings_phase(StartupValues &values);
StartupPhaseAnswer startup_memcard_phase(StartupValues &values);
// --memcard-dir as the folder it names: a relative one taken from the
// executable's folder, made lexically normal (the bring-up applies it
// again over the launcher's choice).
std::filesystem::path startup_cli_memcard_dir(const StartupValues &values);
StartupPhaseAnswer startup_mods_phase(StartupValues &values);
StartupPhaseAnswer startup_worker_phase(StartupValues &values);
StartupPhaseAnswer launcher_handoff_phase(StartupValues &values);
StartupPhaseAnswer startup_worker_join_phase(StartupValues &values);
StartupPhaseAnswer runtime_bringup_phase(StartupValues &values);
StartupPhaseAnswer guest_run_phase(StartupValues &values);

#endif
