// The binding model's players' pads: names and profiles remembered in
// input.ini, the fallback label, the per-frame source sync and the
// preparation before play (see launcher_binds.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "input/launcher_binds.h"
#include "input/launcher_binds_state.h"
#include "input/psx_pad_binds.h"
#include "launcher/launcher_ops.h"

namespace {

// Ties gamepad players to physical pads by GUID and keeps pad names and dead zones in input.ini.
// The sync runs over the visible players: one without a GUID is given a connected or remembered
// pad, then its instance and name are brought up to date. The preparation before play covers all
// players and saves a profile for each gamepad player that has a GUID. Both go through players in
// ascending order, so an earlier one chooses first. Functions that take the model do nothing
// unless its profile is PSX.
constexpr int kNameBytes = 64, kGuidBytes = 40;

bool valid_player(int player) { return player >= 1 && player <= LAUNCHER_MAX_PLAYERS; }
int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool is_gamepad(const LauncherModel *m, int index) {
    return m->settings.player_source[index] == LAUNCHER_BINDS_GAMEPAD;
}

// A gamepad player with a GUID.
bool has_pad(LauncherModel *m, int index) { return is_gamepad(m, index) && launcher_binds_pad_guid(m, index)[0]; }

// Player other than index holds guid.
bool held_by_other(LauncherModel *m, int index, const char *guid, int players) {
    // players limits the search: LAUNCHER_MAX_PLAYERS checks everyone, while passing index itself
    // checks only the earlier players. Keyboard players and empty GUIDs never count as holders.
    for (int j = 0; j < players; j++)
        if (j != index && has_pad(m, j) && std::strcmp(launcher_binds_pad_guid(m, j), guid) == 0) return true;
    return false;
}

std::string stored_name(const char *guid) {
    char name[kNameBytes];
    vui_psx_pad_binds_name(launcher_binds_input_ini(), guid, name, sizeof name);
    return name;
}

std::string fallback_label(const char *guid) {
    char label[kNameBytes];
    launcher_binds_psx_fallback_pad_label(guid, label, sizeof label);
    return label;
}

// A connected pad's texts, terminated within their fields.
struct Pad {
    int instance;
    char name[kNameBytes];
    char guid[kGuidBytes];
};

Pad pad_at(const LauncherPadInfo *pads, int i) {
    Pad p;
    p.instance = int(pads[i].instance);
    // The source field may be full and lack a terminator, so strnlen bounds the read and the
    // precision keeps snprintf from running past it. Longer text is cut to 63 bytes for a name and
    // 39 for a GUID.
    std::snprintf(p.name, sizeof p.name, "%.*s", int(strnlen(pads[i].name, sizeof pads[i].name)), pads[i].name);
    std::snprintf(p.guid, sizeof p.guid, "%.*s", int(strnlen(pads[i].guid, sizeof pads[i].guid)), pads[i].guid);
    return p;
}

void take_pad(LauncherModel *m, int index, const Pad &pad) {
    launcher_model_set_source(m, index, LAUNCHER_BINDS_GAMEPAD, pad.instance, pad.name, pad.guid);
}

// The first connected pad whose GUID is not empty and no other player holds,
// else the first pad.
Pad free_connected_pad(LauncherModel *m, int index, const LauncherPadInfo *pads, int count) {
    for (int i = 0; i < count; i++) {
        const Pad pad = pad_at(pads, i);
        // A pad without a GUID is passed over, because it could not be recognised again on the
        // next sync.
        if (pad.guid[0] && !held_by_other(m, index, pad.guid, LAUNCHER_MAX_PLAYERS)) return pad;
    }
    // Reads the first entry unconditionally, so count must be above 0. This pad may already be
    // held by another player.
    return pad_at(pads, 0);
}

// The first remembered pad no other player holds, instance 0.
void take_remembered_pad(LauncherModel *m, int index) {
    const char *ini = launcher_binds_input_ini();
    const int known = vui_psx_pad_binds_known_count(ini);
    for (int i = 0; i < known; i++) {
        char guid[kGuidBytes], label[kNameBytes];
        // An entry that can't be read is skipped rather than ending the search.
        if (!vui_psx_pad_binds_known_at(ini, i, guid, sizeof guid, label, sizeof label)) continue;
        if (!guid[0] || held_by_other(m, index, guid, LAUNCHER_MAX_PLAYERS)) continue;
        const std::string name = launcher_binds_name_counts(label) ? std::string(label) : fallback_label(guid);
        // Instance 0 because no device is connected; sync_player fills in the real one when a pad
        // with this GUID appears. If no entry is free, the model is left alone and the GUID stays
        // empty.
        launcher_model_set_source(m, index, LAUNCHER_BINDS_GAMEPAD, 0, name.c_str(), guid);
        return;
    }
}

// The first connected pad with guid, or -1.
int connected_with(const LauncherPadInfo *pads, int count, const char *guid) {
    for (int i = 0; i < count; i++) {
        const Pad pad = pad_at(pads, i);
        // An empty GUID never matches, so pads without one can't be confused with each other.
        if (pad.guid[0] && std::strcmp(pad.guid, guid) == 0) return i;
    }
    return -1;
}

void sync_player(LauncherModel *m, int index, const LauncherPadInfo *pads, int count) {
    const bool connected = count > 0;
    // A GUID already assigned is kept even while its pad is unplugged, so the player gets the same
    // pad back later.
    if (!launcher_binds_pad_guid(m, index)[0]) {
        if (connected) take_pad(m, index, free_connected_pad(m, index, pads, count));
        else take_remembered_pad(m, index);
    }
    // Read after the choice above, which may just have set it. It is still empty if nothing could
    // be taken or the chosen pad has no GUID.
    const char *guid = launcher_binds_pad_guid(m, index);
    if (!guid[0]) return;
    const char *ini = launcher_binds_input_ini();
    const int at = connected ? connected_with(pads, count, guid) : -1;
    if (at >= 0) {
        const Pad pad = pad_at(pads, at);
        // Taken anew on each sync, since a pad that was plugged in again may come back under
        // another instance.
        m->player_pad_instance[index] = pad.instance;
        // A name the user chose wins over the one the device reports.
        if (vui_psx_pad_binds_name_is_custom(ini, guid)) {
            const std::string stored = stored_name(guid);
            if (!stored.empty()) launcher_binds_put_pad_name(m, index, stored.c_str());
        } else if (launcher_binds_name_counts(pad.name) && std::strcmp(m->player_pad_name[index], pad.name) != 0) {
            // Reached only when the reported name differs from the model's, so an unchanged pad
            // doesn't cause an input.ini update every frame.
            launcher_binds_put_pad_name(m, index, pad.name);
            vui_psx_pad_binds_remember(launcher_binds_input_ini(), guid, pad.name, -1);
        }
        return;
    }
    // The pad isn't connected: use its stored name if that counts, else keep the model's, else
    // build the fallback label.
    const std::string stored = stored_name(guid);
    if (launcher_binds_name_counts(stored.c_str()))
        launcher_binds_put_pad_name(m, index, stored.c_str());
    else if (!launcher_binds_name_counts(m->player_pad_name[index]))
        launcher_binds_put_pad_name(m, index, fallback_label(guid).c_str());
    m->player_pad_instance[index] = 0;
}

// Before play: the first pad for player 1, a later player the first pad no
// earlier player holds (a pad without GUID included), else the first.
Pad launch_pad(LauncherModel *m, int index, const LauncherPadInfo *pads, int count) {
    // Player 1 takes the first pad outright. Passing index as the limit makes only earlier players
    // count as holders: with pads A and B, and A held by player 1, player 2 gets B.
    if (index > 0) {
        for (int i = 0; i < count; i++) {
            const Pad pad = pad_at(pads, i);
            if (!pad.guid[0] || !held_by_other(m, index, pad.guid, index)) return pad;
        }
    }
    // Every pad is held by an earlier player, so the first one is shared. Like free_connected_pad,
    // this needs count above 0.
    return pad_at(pads, 0);
}

void prepare_player(LauncherModel *m, int index, const LauncherPadInfo *pads, int count) {
    const bool connected = count > 0;
    if (!launcher_binds_pad_guid(m, index)[0] && connected) take_pad(m, index, launch_pad(m, index, pads, count));
    const char *guid = launcher_binds_pad_guid(m, index);
    // Without a GUID there is no key to save a profile under.
    if (!guid[0]) return;
    const char *ini = launcher_binds_input_ini();
    const int custom = vui_psx_pad_binds_name_is_custom(ini, guid);
    std::string name;
    if (custom) {
        name = stored_name(guid);
        // A custom flag with an empty stored name still needs a text to save.
        if (name.empty()) name = fallback_label(guid);
    } else {
        name = launcher_binds_name_counts(m->player_pad_name[index]) ? std::string(m->player_pad_name[index])
                                                                     : fallback_label(guid);
        // The name reported by the connected pad replaces the model's or the fallback, and is
        // shown as well as saved.
        for (int i = 0; connected && i < count; i++) {
            const Pad pad = pad_at(pads, i);
            // A matching pad that reports no name is skipped, so the name found above stands.
            if (std::strcmp(pad.guid, guid) != 0 || !pad.name[0]) continue;
            name = pad.name;
            launcher_binds_put_pad_name(m, index, pad.name);
            m->player_pad_instance[index] = pad.instance;
            break;
        }
    }
    // The profile is written even if nothing changed, so each prepared pad has an entry with its
    // name, custom flag and a dead zone of 0 to 100.
    vui_psx_pad_binds_save_profile(launcher_binds_input_ini(), guid, name.c_str(), custom,
                                   clamp_int(launcher_binds_pad_deadzone(m, index), 0, 100));
}

}  // namespace

// ---- names and profiles -------------------------------------------------------------------------

void launcher_binds_psx_fallback_pad_label(const char *guid, char *out, size_t cap) {
    // A null or empty GUID gives the bare word, and one under 8 characters is shown whole.
    // Otherwise only the last 8 characters appear: a 12-character GUID is read from offset 12 - 8
    // = 4. Text too long for the buffer is cut but still terminated.
    if (!out || cap == 0) return;
    const size_t n = guid ? std::strlen(guid) : 0;
    if (n == 0) std::snprintf(out, cap, "Controller");
    else if (n < 8) std::snprintf(out, cap, "Controller %s", guid);
    else std::snprintf(out, cap, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel *m) {
    if (!launcher_binds_is_psx(m)) return;
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; p++) {
        // Fills gaps only: a name that already counts is never replaced.
        if (!has_pad(m, p) || launcher_binds_name_counts(m->player_pad_name[p])) continue;
        const char *guid = launcher_binds_pad_guid(m, p);
        const std::string stored = stored_name(guid);
        launcher_binds_put_pad_name(m, p, stored.c_str());
        // Tests the model after the stored name was put there, so an empty or meaningless one
        // gives way to the fallback.
        if (!launcher_binds_name_counts(m->player_pad_name[p]))
            launcher_binds_put_pad_name(m, p, fallback_label(guid).c_str());
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel *m, int index) {
    if (!launcher_binds_is_psx(m)) return;
    // index counts from 0 and is clamped into range, whereas the save, rename and delete functions
    // take a player from 1 and reject a bad one.
    const int p = clamp_int(index, 0, LAUNCHER_MAX_PLAYERS - 1);
    if (!has_pad(m, p)) return;
    const char *guid = launcher_binds_pad_guid(m, p);
    const std::string stored = stored_name(guid);
    if (launcher_binds_name_counts(stored.c_str())) launcher_binds_put_pad_name(m, p, stored.c_str());
    // The accessor returns a reference into the model. The dead zone is loaded even when the
    // stored name was ignored.
    launcher_binds_pad_deadzone(m, p) = vui_psx_pad_binds_deadzone(launcher_binds_input_ini(), guid);
    launcher_binds_reload_player(m, p + 1);
}

void launcher_binds_save_psx_gamepad(LauncherModel *m, int player) {
    if (!launcher_binds_is_psx(m) || !valid_player(player) || !has_pad(m, player - 1)) return;
    const int p = player - 1;
    const char *guid = launcher_binds_pad_guid(m, p);
    // Held as a string of its own, because the same model field is written again further down.
    const std::string name =
        launcher_binds_name_counts(m->player_pad_name[p]) ? std::string(m->player_pad_name[p]) : fallback_label(guid);
    const char *ini = launcher_binds_input_ini();
    vui_psx_pad_binds_save_profile(ini, guid, name.c_str(), vui_psx_pad_binds_name_is_custom(ini, guid),
                                   clamp_int(launcher_binds_pad_deadzone(m, p), 0, 100));
    launcher_binds_put_pad_name(m, p, name.c_str());
    launcher_binds_reload_player(m, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel *m, int player, const char *name) {
    if (!launcher_binds_is_psx(m) || !valid_player(player) || !name || !*name) return;
    // Works from the GUID alone, so unlike saving it doesn't ask whether the gamepad is the
    // player's current source.
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    if (!guid[0]) return;
    vui_psx_pad_binds_rename(launcher_binds_input_ini(), guid, name);
    launcher_binds_put_pad_name(m, player - 1, name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel *m, int player) {
    if (!launcher_binds_is_psx(m) || !valid_player(player)) return;
    char guid[kGuidBytes];
    // Copied first, because switching a player to the keyboard below may change the text this GUID
    // was read from.
    std::snprintf(guid, sizeof guid, "%s", launcher_binds_pad_guid(m, player - 1));
    if (!guid[0]) return;
    vui_psx_pad_binds_delete(launcher_binds_input_ini(), guid);
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; p++)
        if (has_pad(m, p) && std::strcmp(launcher_binds_pad_guid(m, p), guid) == 0)
            launcher_model_set_source(m, p, LAUNCHER_BINDS_KEYBOARD, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}

// ---- remembered pads ----------------------------------------------------------------------------

int launcher_binds_psx_known_count(void) { return vui_psx_pad_binds_known_count(launcher_binds_input_ini()); }

int launcher_binds_psx_known_at(int index, char *guid_out, size_t guid_cap, char *label_out, size_t label_cap) {
    return vui_psx_pad_binds_known_at(launcher_binds_input_ini(), index, guid_out, guid_cap, label_out, label_cap);
}

int launcher_binds_psx_name_is_custom(const char *guid) {
    if (!guid || !*guid) return 0;
    return vui_psx_pad_binds_name_is_custom(launcher_binds_input_ini(), guid);
}

// ---- sync and preparation -----------------------------------------------------------------------

void launcher_binds_sync_psx_pad_sources(LauncherModel *m, const LauncherPadInfo *pads, int count) {
    if (!launcher_binds_is_psx(m)) return;
    // A null list or negative count is treated as no pads connected, which sends players without a
    // GUID to the remembered ones.
    if (!pads || count < 0) count = 0;
    // Hidden players are not given pads here, though a pad one of them holds still counts as
    // taken.
    const int visible = clamp_int(launcher_model_visible_player_count(m), 0, LAUNCHER_MAX_PLAYERS);
    for (int p = 0; p < visible; p++)
        if (is_gamepad(m, p)) sync_player(m, p, pads, count);
}

void launcher_binds_prepare_psx_launch(LauncherModel *m, const LauncherPadInfo *pads, int count) {
    if (!launcher_binds_is_psx(m)) return;
    if (!pads || count < 0) count = 0;
    // Covers hidden players too. The ascending order matters, because launch_pad only looks at
    // players already prepared.
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; p++)
        if (is_gamepad(m, p)) prepare_player(m, p, pads, count);
}
