// The start-up's mod runtime: the catalog in the "mods" folder beside the
// executable, for the game's id, entry PC and boot executable. A catalog
// that cannot be opened is reported and start-up goes on without mods (the
// mod runtime then answers every later call as having none).
#include <cstdio>
#include <string>

#include "host/host_neighbours.h"
#include "host/runtime_files.h"
#include "host/startup_phases.h"

StartupPhaseAnswer startup_mods_phase(StartupValues &values) {
    const char *argv0 = values.argc > 0 && values.argv ? values.argv[0] : nullptr;
    std::string error;
    if (!TolvaneV4::mod_runtime_initialize(exe_dir_from_argv(argv0) / "mods", values.game_id, values.entry_pc,
                                           values.boot_exe_path, &error))
        std::fprintf(stderr, "tolvane: mods unavailable: %s\n", error.c_str());
    return STARTUP_PHASE_NEXT;
}
