// The binding model's SNES pads remembered in config.ini: the
// "Controller.<guid>" sections, applying them to players 1 and 2 and the
// per-frame hydration of those players' pads (see launcher_binds.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/launcher_binds.h"
#include "input/launcher_binds_state.h"
#include "input/launcher_ini.h"
#include "input/snes_gamepad_tokens.h"
#include "launcher/launcher_ops.h"

namespace {

// Stores SNES pad profiles in config.ini, one section per controller GUID, for players 1 and 2.
// Saving copies the player's live button map from GamepadMap, with the dead zone and name, into
// the pad's section; applying goes the other way and then reloads the labels. The hydration first
// gives a connected pad to each gamepad player without a GUID and applies its profile, then
// settles the names shown for both players. The public functions do nothing unless the model's
// profile is SNES.
bool is_snes(const LauncherModel *m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "snes") == 0;
}

bool is_gamepad(const LauncherModel *m, int index) {
    return m->settings.player_source[index] == LAUNCHER_BINDS_GAMEPAD;
}

// Player 1 or 2 with a pad GUID: its section's name.
bool section_of(LauncherModel *m, int player, std::string &section) {
    // Checks the profile, the player range and the GUID in one place, so a caller that gets true
    // may index with player - 1. On false the section text is left untouched.
    if (!is_snes(m) || player < 1 || player > 2) return false;
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    if (!guid[0]) return false;
    section = std::string("Controller.") + guid;
    return true;
}

int clamp_percent(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void apply(LauncherModel *m, int player) {
    const char *config = launcher_binds_config_file();
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    std::string controls, deadzone, name;
    // Parsing and joining again writes the stored list in the joiner's own form. Without stored
    // controls the player's live map stays as it is.
    if (snes_profile_get(config, guid, "Controls", controls))
        launcher_ini_kv_write(config, "GamepadMap", player == 2 ? "ControlsP2" : "Controls",
                              snes_gamepad_join(snes_gamepad_parse(controls)).c_str());
    // The dead zone is 10 unless the profile has one. A stored "250" becomes 100, and text that
    // isn't a number becomes 0 through atoi.
    int dz = 10;
    if (snes_profile_get(config, guid, "Deadzone", deadzone)) dz = clamp_percent(std::atoi(deadzone.c_str()));
    launcher_binds_pad_deadzone(m, player - 1) = dz;
    if (snes_profile_get(config, guid, "Name", name)) launcher_binds_put_pad_name(m, player - 1, name.c_str());
    // Comes last, because the pad labels are read back from the map written above.
    launcher_binds_reload_player(m, player);
}

}  // namespace

int launcher_binds_snes_profile_exists(const LauncherModel *model, int player) {
    std::string section, value;
    // The helpers take a non-const model, but section_of only reads it, and so does this function.
    LauncherModel *m = const_cast<LauncherModel *>(model);
    if (!section_of(m, player, section)) return 0;
    // A profile counts as present when its Controls entry can be read; a section with just a name
    // doesn't qualify.
    return snes_profile_get(launcher_binds_config_file(), launcher_binds_pad_guid(m, player - 1), "Controls", value);
}

void launcher_binds_save_snes_gamepad(LauncherModel *m, int player) {
    std::string section;
    if (!section_of(m, player, section)) return;
    const char *config = launcher_binds_config_file();
    // Takes the live map from the file rather than the labels, so edits made through set_pad are
    // included.
    const SnesGamepadTokens t = snes_gamepad_read_config_order(config, player);
    launcher_ini_kv_write(config, section.c_str(), "Controls", snes_gamepad_join(t).c_str());
    const std::string dz = std::to_string(clamp_percent(launcher_binds_pad_deadzone(m, player - 1)));
    launcher_ini_kv_write(config, section.c_str(), "Deadzone", dz.c_str());
    // An empty name is not written, so an earlier stored one survives the save.
    if (m->player_pad_name[player - 1][0])
        launcher_ini_kv_write(config, section.c_str(), "Name", m->player_pad_name[player - 1]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel *m, int player, const char *name) {
    std::string section;
    if (!name || !section_of(m, player, section)) return;
    const char *config = launcher_binds_config_file();
    launcher_ini_kv_write(config, section.c_str(), "Name", name);
    // Marks the name as chosen by the user. Saving doesn't touch this key, so the mark lasts until
    // the profile is deleted.
    launcher_ini_kv_write(config, section.c_str(), "NameCustom", "1");
    launcher_binds_put_pad_name(m, player - 1, name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel *m, int player) {
    std::string section;
    if (!section_of(m, player, section)) return;
    const char *config = launcher_binds_config_file();
    // The keys are blanked rather than the section removed. The player keeps the pad as its
    // source, and the live map is unchanged.
    launcher_ini_kv_write(config, section.c_str(), "Controls", "");
    launcher_ini_kv_write(config, section.c_str(), "Name", "");
    launcher_ini_kv_write(config, section.c_str(), "Deadzone", "");
    launcher_ini_kv_write(config, section.c_str(), "NameCustom", "0");
}

void launcher_binds_apply_snes_pad_profile(LauncherModel *m, int player) {
    std::string section;
    if (!section_of(m, player, section)) return;
    apply(m, player);
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel *m, const LauncherPadInfo *pads, int count) {
    if (!is_snes(m)) return;
    if (!pads) count = 0;
    for (int p = 0; p < 2; p++) {
        // Only a gamepad player without a GUID is given a pad, so later frames don't override the
        // choice or apply the profile again.
        if (!is_gamepad(m, p) || launcher_binds_pad_guid(m, p)[0]) continue;
        const int other = 1 - p;
        for (int i = 0; i < count; i++) {
            char guid[40], name[64];
            std::snprintf(guid, sizeof guid, "%.*s", int(strnlen(pads[i].guid, sizeof pads[i].guid)), pads[i].guid);
            std::snprintf(name, sizeof name, "%.*s", int(strnlen(pads[i].name, sizeof pads[i].name)), pads[i].name);
            if (!guid[0]) continue;
            // Keeps one pad from serving both players. If the other player holds the only one,
            // this player stays without a GUID and is tried again next time.
            if (is_gamepad(m, other) && std::strcmp(launcher_binds_pad_guid(m, other), guid) == 0) continue;
            launcher_model_set_source(m, p, LAUNCHER_BINDS_GAMEPAD, int(pads[i].instance), name, guid);
            // Needs the GUID that the line before has just set, since the profile is looked up by
            // it.
            apply(m, p + 1);
            break;
        }
    }
    // Runs after the assignment, so a pad taken just now gets its name in the same call.
    for (int p = 0; p < 2; p++) {
        const char *guid = launcher_binds_pad_guid(m, p);
        if (!is_gamepad(m, p) || !guid[0]) continue;
        std::string name;
        // A stored name wins over the one the device reports, even when the pad isn't connected.
        if (snes_profile_get(launcher_binds_config_file(), guid, "Name", name)) {
            launcher_binds_put_pad_name(m, p, name.c_str());
            continue;
        }
        // Equal lengths are required as well as equal text, and both checks stay within the field,
        // which may lack a terminator.
        for (int i = 0; i < count; i++)
            if (strnlen(pads[i].guid, sizeof pads[i].guid) == std::strlen(guid) &&
                std::strncmp(pads[i].guid, guid, sizeof pads[i].guid) == 0) {
                char label[64];
                // The instance tells two pads of the same name apart: "Pad" as instance 3 shows as
                // "Pad (3)". With the name cut to 48 bytes, a space, two brackets and up to 10
                // digits make 61, which fits in 64 with the terminator.
                std::snprintf(label, sizeof label, "%.*s (%u)", int(strnlen(pads[i].name, 48)), pads[i].name,
                              unsigned(pads[i].instance));
                launcher_binds_put_pad_name(m, p, label);
                break;
            }
    }
}
