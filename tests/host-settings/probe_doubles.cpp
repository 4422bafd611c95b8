// Doubles linked into the program's own main for the process test: the
// game.toml phase switches the overlay cache on, the worker's body waits
// for the launcher to open, takes 300 ms more and says when it is done (so
// it is still running however slowly the process reaches the launcher), and the launcher window (opened with
// --launcher on SDL's offscreen driver) leaves the start-up as
// PROBE_LAUNCHER says:
//   end     the start-up ends with exit code 5 (a quit)
//   signal  SIGINT, a soft exit at the next phase boundary
// The bring-up says that it was reached and ends with exit code 0.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/host_neighbours.h"
#include "host/launcher_handoff.h"
#include "host/startup_phases.h"

namespace {
std::atomic<bool> s_launcher_opened{false};
}

StartupPhaseAnswer startup_game_config_phase(StartupValues &values) {
    values.overlay.cache = true;
    return STARTUP_PHASE_NEXT;
}

void overlay_worker_main(char **const &, const std::filesystem::path &, const std::string &, const bool &,
                         const std::string &, const uint32_t &, const std::vector<uint32_t> &, const std::string &,
                         const std::string &, const std::string &, const bool &, const std::string &,
                         const bool &) {
    while (!s_launcher_opened.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fprintf(stderr, "probe: worker done\n");
}

LauncherHandoffAnswer launcher_handoff_run(StartupValues &values) {
    std::fprintf(stderr, "probe: launcher\n");
    s_launcher_opened.store(true);
    const char *how = std::getenv("PROBE_LAUNCHER");
    if (how && std::strcmp(how, "end") == 0) {
        values.exit_code = 5;
        return LAUNCHER_HANDOFF_END;
    }
    if (how && std::strcmp(how, "signal") == 0) std::raise(SIGINT);
    return LAUNCHER_HANDOFF_AS_READ;
}

StartupPhaseAnswer runtime_bringup_phase(StartupValues &values) {
    std::fprintf(stderr, "probe: bring-up\n");
    values.exit_code = 0;
    return STARTUP_PHASE_END;
}
