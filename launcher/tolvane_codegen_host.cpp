// The code-generation host's slots of the launcher's configuration record:
// what this checkout can do (generate, rebuild, optimise, the toolchain)
// and whether the launcher must open its setup, decided from the game's
// table, the project root and the generated sources.
#include <unistd.h>

#include <cstring>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

namespace {

// Fills the launcher's record in stages, each needing the one before: project root, generator,
// game configuration, then build folder. A stage that fails returns early and leaves the later
// slots as the caller had them. What is found goes into the host's shared g_ variables, and the
// record receives pointers to the host's functions, texts and disc list. The generated sources and
// the force variable then decide whether setup must open.
constexpr const char *kDefaultDispatch = "generated/SLUS_946.02_dispatch.c";
constexpr const char *kRebuildHint =
    "Uses your disc with the local tolvane SDK to regenerate generated/, then runs cmake --build and restarts.";
constexpr const char *kGenerateOnlyHint =
    "Regenerates generated/ with the local tolvane SDK. Build dir could not be resolved \u2014 rebuild manually, "
    "then relaunch.";

// An entry counts only when it is neither null nor empty; the index is not checked against the
// table's length.
bool has_entry(const char *const *table, int entry) { return table[entry] && table[entry][0]; }

// Set when the variable's value is non-empty and does not begin with "0".
bool setup_forced(void) {
    char value[CODEGEN_PATH_BYTES];
    const char *var = codegen_cfg_text(CODEGEN_CFG_FORCE_VAR, "TOLVANE_FORCE_SETUP");
    // Only the first character is tested: "false" forces the setup, "01" does not.
    return codegen_env_get(var, value, sizeof value) && value[0] && value[0] != '0';
}

// Raises both flags together, so a forced setup also reports the sources as missing when they are
// there.
void require_setup(VorlinLauncherCConfig *record) { record->setup_required = record->sources_missing = 1; }

void fill_rebuild(VorlinLauncherCConfig *record) {
    record->can_rebuild = 1;
    record->rebuild = host_rebuild_game;
    // With both flags set, one Generate is meant to run on through the build to the restart, as
    // the hint text tells the player.
    record->rebuild_after_generate = record->relaunch_after_build = 1;
    record->rebuild_progress_text = "Building\u2026";
    record->rebuild_done_text = "Build complete \u2014 restarting\u2026";
    record->pgo_optimize = host_pgo_optimize;
    record->pgo_progress_text = "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026";
    record->pgo_done_text = "FMV optimize complete \u2014 restarting\u2026";
    record->toolchain_ready = host_toolchain_is_ready;
    record->ensure_toolchain = host_ensure_toolchain_with_progress;
    record->toolchain_update_available = host_toolchain_update_available;
    record->toolchain_repair_note = host_toolchain_repair_note;
    record->regen_label = "Generate & rebuild\u2026";
    record->regen_hint = codegen_cfg_text(CODEGEN_CFG_NOTE_REBUILD, kRebuildHint);
    record->generate_done_text = "Sources ready \u2014 building\u2026";
}

// Used when no build folder was resolved: the rebuild, optimise and toolchain slots are left
// untouched, and the texts ask for a manual rebuild.
void fill_generate_only(VorlinLauncherCConfig *record) {
    record->regen_label = "Generate sources\u2026";
    record->regen_hint = codegen_cfg_text(CODEGEN_CFG_NOTE_GENERATE, kGenerateOnlyHint);
    record->generate_done_text = "Sources generated. Rebuild manually, then relaunch.";
}

}  // namespace

extern "C" int tolvane_codegen_host_apply(VorlinLauncherCConfig *record, const char *const *config) {
    if (!record || !config || !has_entry(config, CODEGEN_CFG_TARGET) || !has_entry(config, CODEGEN_CFG_EXE)) return 0;

    codegen_host_state_reset();
    codegen_host_choices_reset();
    // The table is kept by pointer, not copied, so it must outlive the host's use of it.
    g_cfg = config;
    codegen_copy(g_cmake_target, sizeof g_cmake_target, config[CODEGEN_CFG_TARGET]);
    codegen_copy(g_exe_basename, sizeof g_exe_basename, config[CODEGEN_CFG_EXE]);
    codegen_env_capture();
    // Read before the searches, because the exits for a missing root and a missing generator
    // consult it too.
    const bool forced = setup_forced();

    record->codegen_available = 1;
    record->sources_missing = 0;
    if (!discover_project_root()) {
        if (forced) require_setup(record);
        return 0;
    }
    const char *dispatch = codegen_cfg_text(CODEGEN_CFG_DISPATCH, kDefaultDispatch);
    if (!resolve_cli_path(g_project_root, g_cli_path, sizeof g_cli_path)) {
        // Without a generator the root is still known, so the sources can be looked for; without a
        // root only the force variable counts.
        if (forced || codegen_sources_missing(dispatch)) require_setup(record);
        return 0;
    }
    if (!join_path(g_game_toml, sizeof g_game_toml, g_project_root, codegen_cfg_text(CODEGEN_CFG_GAME_TOML, "game.toml")) ||
        !codegen_is_file(g_game_toml)) {
        // Leaves no path behind that names no file.
        g_game_toml[0] = '\0';
        return 0;
    }

    // Reached only with a root, a generator and an existing game configuration.
    g_ready = 1;
    codegen_toolchain_refresh();
    find_python();

    record->persist_setup = host_persist_setup;
    record->persist_user = nullptr;
    load_game_toml_disc_roster();
    // With one disc or none the disc fields stay as the caller set them; otherwise the record
    // points into the host's own list.
    if (g_num_discs > 1) {
        record->disc_count = g_num_discs;
        record->discs = g_disc_roster;
        record->persist_disc_set = host_persist_setup_discs;
    }

    record->can_generate = 1;
    record->generate = host_prepare_generate;
    record->generate_label = "Generate BIOS + game C & rebuild";
    record->generate_progress_text = "Generating BIOS + game sources\u2026";
    if (resolve_build_paths()) fill_rebuild(record);
    else fill_generate_only(record);

    if (codegen_sources_missing(dispatch)) {
        require_setup(record);
        if (!forced)
            if (const char *note = host_loop_breaker_note()) record->regen_hint = note;
        return 0;
    }
    if (!forced) {
        char stamp[CODEGEN_PATH_BYTES];
        // The sources are there and nobody forced the setup, so the stamp of the last generate is
        // dropped. A stamp that does not exist is no error: the result of unlink is ignored.
        if (join_path(stamp, sizeof stamp, g_project_root, ".tolvane_last_generate")) unlink(stamp);
        return 0;
    }
    // The sources are present here, but the variable forces the setup open.
    require_setup(record);
    return 0;
}
