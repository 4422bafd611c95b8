// Doubles linked into the program's own main for the hand-off's process
// tests: game.toml names the game and, with PROBE_WORKER set, switches the
// overlay cache on, whose worker body takes 300 ms and says when it is
// done; the launcher window (opened with --launcher on SDL's offscreen
// driver) answers PROBE_ANSWER, and on play edits the record (window width
// 1600, dead zone 20 %) and puts PROBE_RESULT in the result buffer; the
// relaunch says what it was handed and ends with 1; the bring-up says what
// it was given and ends with 0; the boot-timing marks are said as they are
// set. The code-generation host's other calls do nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/host_neighbours.h"
#include "host/startup_phases.h"

StartupPhaseAnswer startup_game_config_phase(StartupValues &values) {
    values.game_name = "Brimwald";
    values.overlay.cache = std::getenv("PROBE_WORKER") != nullptr;
    return STARTUP_PHASE_NEXT;
}

void overlay_worker_main(char **const &, const std::filesystem::path &, const std::string &, const bool &,
                         const std::string &, const uint32_t &, const std::vector<uint32_t> &, const std::string &,
                         const std::string &, const std::string &, const bool &, const std::string &,
                         const bool &) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fprintf(stderr, "probe: worker done\n");
}

extern "C" {

void psx_game_codegen_forward_if_built(int, char **) {}
void launcher_boot_timing_mark(const char *label) { std::fprintf(stderr, "probe: mark %s\n", label); }
void psx_game_codegen_setup_apply(VorlinLauncherCConfig *) {}
void psx_game_codegen_relaunch_or_exit(const char *disc_path) {
    std::fprintf(stderr, "probe: relaunch with '%s'\n", disc_path);
    std::exit(1);
}

void vorlin_launcher_set_preserve_sdl(int) {}
int vorlin_launcher_run_window(const char *title, VorlinLauncherCSettings *settings, const VorlinLauncherCConfig *,
                               const char *, const char *disc_path, char *out, size_t out_size) {
    std::fprintf(stderr, "probe: launcher '%s' disc '%s'\n", title, disc_path);
    const char *answer = std::getenv("PROBE_ANSWER");
    const int code = answer ? std::atoi(answer) : 2;
    if (code == 0) {
        settings->window_width = 1600;
        settings->Deadzone = 20;
    }
    const char *result = std::getenv("PROBE_RESULT");
    std::snprintf(out, out_size, "%s", result ? result : "");
    return code;
}

}

StartupPhaseAnswer runtime_bringup_phase(StartupValues &values) {
    std::fprintf(stderr, "probe: bring-up width %d dead zone %d disc '%s'\n", g_video_win_w, values.deadzone,
                 values.default_disc_path.c_str());
    values.exit_code = 0;
    return STARTUP_PHASE_END;
}
