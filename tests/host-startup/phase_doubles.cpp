// Doubles of the start-up's phases whose modules do not exist yet (and of
// the game.toml phase, so no game.toml of the build is taken), of the
// code-generation host and of the boot timing, linked into the program's
// own main for the process tests. Each says on stderr that it ran; the
// environment makes one of them misbehave:
//   PROBE_RAISE_IN=<phase>   the phase raises SIGINT, then answers next
//   PROBE_END_IN=<phase>:<n> the phase ends the start-up with exit code n
//   PROBE_ABSENT_IN=<phase>  the phase answers absent
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_neighbours.h"
#include "host/startup_phases.h"

namespace {

bool named(const char *variable, const char *phase) {
    const char *v = std::getenv(variable);
    if (!v) return false;
    size_t n = std::strlen(phase);
    return std::strncmp(v, phase, n) == 0 && (v[n] == 0 || v[n] == ':');
}

StartupPhaseAnswer run(const char *phase, StartupValues &values) {
    std::fprintf(stderr, "probe: %s\n", phase);
    if (named("PROBE_RAISE_IN", phase)) std::raise(SIGINT);
    if (named("PROBE_ABSENT_IN", phase)) return STARTUP_PHASE_ABSENT;
    if (named("PROBE_END_IN", phase)) {
        values.exit_code = std::atoi(std::strchr(std::getenv("PROBE_END_IN"), ':') + 1);
        return STARTUP_PHASE_END;
    }
    return STARTUP_PHASE_NEXT;
}

}  // namespace

extern "C" void psx_game_codegen_forward_if_built(int argc, char **) {
    std::fprintf(stderr, "probe: codegen host sees %d arguments\n", argc);
}
extern "C" void launcher_boot_timing_mark(const char *label) { std::fprintf(stderr, "probe: mark %s\n", label); }
extern "C" void psx_game_codegen_setup_apply(VorlinLauncherCConfig *) {}
extern "C" void psx_game_codegen_relaunch_or_exit(const char *) { std::exit(1); }

// What the command line left, as the first phase sees it.
StartupPhaseAnswer startup_game_config_phase(StartupValues &v) {
    std::fprintf(stderr, "probe: bios %s, net bind %s\n", v.bios_path, v.netplay.bind);
    return run("startup_game_config", v);
}
StartupPhaseAnswer runtime_bringup_phase(StartupValues &v) { return run("runtime_bringup", v); }
StartupPhaseAnswer guest_run_phase(StartupValues &v) { return run("guest_run", v); }
