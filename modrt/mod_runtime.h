// The mod runtime's one process-wide record (RuntimeMods) and its
// lifecycle: the catalog opened at start-up for the game, the player's
// selections committed into the plan in force (with the executable's and
// the disc's fingerprints, the stock-range checks of overlays and the
// derived disc built once per plan), the plan dropped for a netplay game,
// and the disc image to boot. Everything runs on the main thread; nothing
// here takes a lock.
//
// Before a successful mod_runtime_initialize every operation is a no-op:
// commit answers true and the effective disc path stays empty. A failed
// commit leaves the plan in force, its sector maps and the effective disc
// path as they were; only pending and error change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "modpkg/mod_package_manager.h"

// Empties the active function-entry hook table and publishes 0 in
// g_psx_mod_function_entry_hooks (the plugins' activation rebuilds it).
extern "C" void mod_function_entry_hooks_clear(void);

namespace TolvaneV4 {

// Sector number -> indices into the committed plan's writes or overlays.
using ModSectorMap = std::map<uint32_t, std::vector<size_t>>;

struct RuntimeMods {
    ModPackageManager catalog{std::filesystem::path()};
    ModResolution committed;  // the plan in force; ok false until a commit succeeds
    ModResolution pending;    // the latest resolve result, successful or not
    // disc_raw writes by the 2,352-byte sector of their first byte, disc_user
    // writes by the 2,048-byte sector of theirs.
    ModSectorMap raw_write_sectors;
    ModSectorMap user_write_sectors;
    // Overlays listed under every sector their payload touches.
    ModSectorMap raw_overlay_sectors;
    ModSectorMap user_overlay_sectors;
    std::string game_id;
    std::string error;        // last error of the runtime and the launcher's mod operations
    std::string exe_sha256;   // empty when the executable cannot be hashed
    std::string disc_sha256;  // of disc_path; empty when it cannot be hashed
    std::filesystem::path disc_path;
    std::filesystem::path effective_disc_path;  // the derived disc to boot, or empty
    uint32_t entry_pc = 0;                      // physical (AND 0x1FFFFFFF)
    bool initialized = false;
    bool plan_applied = false;
    bool disc_patches_enabled = false;
    bool disc_patches_disabled = false;
    const ModResolution::Plugin *current_plugin = nullptr;  // while a plugin callback runs
};

// The record, made at first use and destroyed at process exit.
RuntimeMods &mod_runtime_state();

// The launcher's mod-page table (modrt/mod_provider.h holds its
// operations); hide_hidden_features is set below.
VorlinLauncherCModProvider &mod_runtime_provider_table();

// Stores 1 or 0 in the table's hide_hidden_features.
void mod_runtime_set_hide_hidden_features(bool hide);

// Resets everything, then opens the catalog under mods_root (scan, then the
// state file) for the game. False with the manager's text in *error (when
// given); the runtime then stays uninitialised.
bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id, uint32_t entry_pc,
                            const std::filesystem::path &exe_path, std::string *error);

// Resolves the selections for the disc into the plan in force (true before
// initialisation, changing nothing). On false *error holds the reason.
bool mod_runtime_commit(const std::filesystem::path &disc_path, std::string *error);

// Drops every plan so that a netplay game runs without mods; always true.
bool mod_runtime_clear_for_netplay(std::string *error);

// The committed plan's fingerprint; the derived disc to boot (or empty),
// as a copy, the form the start-up's declaration gives it.
const std::string &mod_runtime_fingerprint();
std::filesystem::path mod_runtime_effective_disc_path();

// The four sector maps rebuilt from the committed plan.
void mod_runtime_rebuild_sector_maps(RuntimeMods &mods);

}  // namespace TolvaneV4
