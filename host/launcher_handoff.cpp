// The launcher hand-off (see launcher_handoff.h): the records filled, the
// setup checks, the window, and its answer acted on.
#include "host/launcher_handoff.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL3/SDL_init.h>

#include "cdrom/bios_find.h"
#include "cdrom/disc_choice.h"
#include "cdrom/launcher_callbacks.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "host/host_neighbours.h"
#include "host/launcher_config.h"
#include "host/launcher_exchange.h"
#include "host/runtime_files.h"
#include "host/startup_worker.h"

namespace fs = std::filesystem;

namespace {

// Readies the launcher's settings record and disc path, opens the window on them and turns its
// answer into the start-up's next step. One record, s_record, runs through it all: filled from the
// exchange snapshot, corrected by the BIOS check, passed to the window and, on play, read back
// into that same exchange. The disc travels separately as a local string that its own check may
// empty. The order matters, since the window must receive what the checks leave behind and the
// setup flag they decide.
enum LauncherAnswer { kPlay = 0, kQuit = 1, kRelaunch = 3 };

// The window's settings record; its own storage, as it is large.
VorlinLauncherCSettings s_record;

// An empty path is false without asking the file system, and a failed query counts as absent
// instead of throwing. A directory passes too, as existence is the whole test.
bool file_exists(const fs::path &p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

// The remembered BIOS checked again (and written back resolved), else the
// default image's check: whether the BIOS is ready.
bool setup_check_bios(VorlinLauncherCSettings &record, const char *argv0) {
    VorlinLauncherCBiosVerify check{};
    if (record.bios_path[0]) {
        // The call must return 1 and also mark the image usable; either alone sends the path to
        // the clearing below.
        if (ae_bios_verify(record.bios_path, &check) == 1 && check.usable) {
            fs::path resolved = resolve_bios_path(record.bios_path, argv0);
            std::error_code ec;
            if (file_exists(resolved)) {
                // The error-code form does not throw: when canonicalising fails, the path stays as
                // resolved.
                const fs::path canonical = fs::weakly_canonical(resolved, ec);
                if (!ec) resolved = canonical;
            }
            std::snprintf(record.bios_path, sizeof record.bios_path, "%s", resolved.c_str());
            return true;
        }
        record.bios_path[0] = 0;
    }
    return ae_bios_verify("", &check) == 1 && check.usable;
}

// Whether the disc given to the launcher is the game's; an invalid or
// missing one is taken away from it.
bool setup_check_disc(std::string &disc, const std::string &serial) {
    // The string is emptied through the reference, so both the window and the relaunch fallback
    // later see no disc.
    if (file_exists(disc)) {
        const DiscImageCheck check = validate_disc_image(disc, serial);
        if (check.readable && check.iso9660 && check.serial_ok) return true;
    }
    disc.clear();
    return false;
}

}  // namespace

LauncherHandoffAnswer launcher_handoff_run(StartupValues &v) {
    vorlin_launcher_set_preserve_sdl(1);
    const char *argv0 = v.argc > 0 && v.argv ? v.argv[0] : nullptr;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const std::string exe_text = exe_dir.string();
    const bool modules = psx_bios_module_supported(exe_text.c_str()) != 0;
    const bool bios_choice = psx_bios_has_selectable() || psx_bios_registry_count == 0 || modules;

    // The snapshot has to exist before the record is filled from it, and the BIOS check further
    // down reads the path placed there.
    LauncherExchange exchange = launcher_exchange_begin(v, launcher_bios_preselect(v, bios_choice, argv0));
    launcher_settings_send(exchange, v, s_record);
    g_vui_keybinds_path = (exe_dir / "keybinds.ini").string();
    g_vui_config_ini_path = (exe_dir / "config.ini").string();

    std::string disc = v.default_disc_path.string();
    // A command-line disc that does not exist leaves the default path standing.
    if (v.cli_disc_path) {
        const fs::path named = normalize_disc_path_for_launch(v.cli_disc_path);
        if (file_exists(named)) disc = named.string();
    }
    const std::string title = launcher_window_title(v);

    g_lnch_expected_serial = v.game_id;
    g_lnch_expected_crc = v.disc_crc;
    g_lnch_has_crc = v.has_disc_crc;
    g_lnch_argv0 = argv0;
    g_lnch_netplay_available = false;

    VorlinLauncherCConfig config;
    LauncherConfigTexts texts;
    launcher_config_fill(config, texts, v, bios_choice, argv0);

    // Each check runs into its own variable before the two are combined. Joined directly with &&,
    // an unready BIOS would skip the disc check and leave an invalid disc in place.
    const bool bios_ready = setup_check_bios(s_record, argv0);
    const bool disc_ready = setup_check_disc(disc, v.game_id);
    config.setup_required = !(bios_ready && disc_ready);

    // This may fill config.generate, so everything that depends on code generation is worked out
    // after it.
    psx_game_codegen_setup_apply(&config);
    const bool codegen = config.generate != nullptr;
    g_lnch_can_regen = codegen || psx_bios_registry_count == 0;
    // The condition groups as (modules || selectable) ? 1 : g_lnch_can_regen. With neither, an
    // empty registry still gives 1, while two registered backends and no generator give 0.
    config.bios_step = modules || psx_bios_has_selectable() ? 1 : g_lnch_can_regen;
    if (modules && !codegen) {
        config.bios_prepare = ae_bios_prepare;
        config.bios_prepare_title = "Prepare this BIOS";
        config.bios_prepare_note = "This BIOS is not part of the build yet. Preparing it compiles a backend from your "
                                   "own image on this machine, once (about a minute); no disc or rebuild is needed. "
                                   "Or use OpenBIOS to play now.";
        config.bios_prepare_button = "Prepare BIOS";
        config.bios_prepare_progress_text = "Compiling your BIOS for this build\u2026";
        config.bios_prepare_done_text = "BIOS ready \u2014 continue to the launcher.";
    }
    launcher_boot_timing_mark("host:setup_checks_done");

    char result[1024] = {};
    launcher_boot_timing_mark("host:before_run_window");
    const int answer = vorlin_launcher_run_window(title.c_str(), &s_record, &config, exe_text.c_str(), disc.c_str(),
                                                  result, sizeof result);
    launcher_boot_timing_mark("host:after_run_window");
    // Ends the text within the buffer whatever the window wrote, since it is read as a C string
    // below.
    result[sizeof result - 1] = 0;

    switch (answer) {
    case kPlay:
        // Taking back comes first because the save writes the snapshot that it updates. A failed
        // save does not stop play.
        launcher_settings_take(s_record, result, bios_choice, exchange, v);
        launcher_exchange_save(exchange, argv0);
        return LAUNCHER_HANDOFF_PLAY;
    case kQuit:
        std::printf("tolvane: launcher closed; exiting.\n");
        std::fflush(stdout);
        // Joined first, so the worker is no longer running while SDL shuts down.
        startup_worker_join();
        SDL_Quit();
        v.exit_code = 0;
        return LAUNCHER_HANDOFF_END;
    case kRelaunch: {
        const std::string hand_on = result[0] ? std::string(result) : disc;
        std::printf("tolvane: relaunch after generate/rebuild\n");
        // Flushed now, as buffered output would be lost if the process is replaced.
        std::fflush(stdout);
        startup_worker_join();
        psx_game_codegen_relaunch_or_exit(hand_on.c_str());
        // Reached only if the relaunch call returns.
        SDL_Quit();
        v.exit_code = 1;
        return LAUNCHER_HANDOFF_END;
    }
    default:
        return LAUNCHER_HANDOFF_AS_READ;
    }
}
