// The start-up sequence.
#include "host/startup.h"

#include <cstdio>

#include "host/crash_report.h"
#include "host/host_neighbours.h"
#include "host/startup_cli.h"
#include "host/startup_phases.h"
#include "host/startup_worker.h"
#include "state/netplay.h"

namespace {

// Carries the process from its first line of output to its exit code in a straight run on one
// thread. The shared g_startup_values is filled first by the netplay defaults, then the
// environment, then the command line, so a later source overrides an earlier one. The phase table
// then passes that same object to each step, whose answer decides whether the next one runs.
char s_stdout_buffer[8192];
char s_stderr_buffer[8192];

struct Phase {
    StartupPhaseAnswer (*run)(StartupValues &);
    const char *missing;      // "this build cannot %s yet"
    const char *mark_before;  // boot-timing marks, or null
    const char *mark_after;
};

// The order matters: the worker is started before the launcher step and joined before the console
// is brought up.
constexpr Phase kPhases[] = {
    {startup_game_config_phase, "load game.toml", nullptr, "host:game_config_done"},
    {startup_settings_phase, "load settings.toml", nullptr, nullptr},
    {startup_memcard_phase, "set up the memory-card folder and game options", nullptr, nullptr},
    {startup_mods_phase, "start the mod runtime", nullptr, nullptr},
    {startup_worker_phase, "start the overlay worker", "host:pre_overlay_worker", nullptr},
    {launcher_handoff_phase, "open the launcher or skip it", nullptr, nullptr},
    {startup_worker_join_phase, "join the overlay worker", nullptr, nullptr},
    {runtime_bringup_phase, "bring up the console", nullptr, nullptr},
    {guest_run_phase, "run the guest", nullptr, nullptr},
};

// The phases in order, up to the first that ends the start-up or is
// absent; the process's exit code.
int run_phases(StartupValues &values) {
    for (const Phase &phase : kPhases) {
        if (phase.mark_before) launcher_boot_timing_mark(phase.mark_before);
        StartupPhaseAnswer answer = phase.run(values);
        // Polled before the answer is examined, so a soft exit requested during a phase wins over
        // that phase's own end or absence.
        psx_soft_exit_poll();
        if (answer == STARTUP_PHASE_ABSENT) {
            std::fprintf(stderr, "tolvane: this build cannot %s yet\n", phase.missing);
            return 1;
        }
        if (answer == STARTUP_PHASE_END) return values.exit_code;
        if (phase.mark_after) launcher_boot_timing_mark(phase.mark_after);
    }
    return values.exit_code;
}

}  // namespace

int host_startup_run(int argc, char **argv) {
    // Both streams use these buffers until the exit-time flush, after this function has returned,
    // hence their static storage.
    std::setvbuf(stdout, s_stdout_buffer, _IOLBF, sizeof s_stdout_buffer);
    std::setvbuf(stderr, s_stderr_buffer, _IOLBF, sizeof s_stderr_buffer);
    std::fprintf(stderr, "tolvane: main() entered\n");
    std::fflush(stderr);
    launcher_boot_timing_mark("host:main_enter");

    psx_game_codegen_forward_if_built(argc, argv);

    psx_crash_trace_install_handlers();
    launcher_boot_timing_mark("host:crash_handlers");
    psx_soft_exit_poll();

    StartupValues &values = g_startup_values;
    values.argc = argc;
    values.argv = argv;
    // Stored paths are handed out as pointers into these strings, which a reallocation could
    // invalidate. Each path option uses at least two words and adds one entry, so argc entries
    // suffice.
    values.keep_alive.reserve(size_t(argc > 0 ? argc : 0));
    psx_netplay_config_defaults(&values.netplay);
    psx_netplay_apply_env(&values.netplay);
    psx_soft_exit_poll();

    startup_cli_read(values, argc, argv);
    psx_soft_exit_poll();

    int code = run_phases(values);
    // Reached after an early end or an absent phase too, where the table's own join step may not
    // have run.
    startup_worker_join();
    return code;
}
