// The binding model's branches of the other console profiles: their
// stores' rows, key and pad edits and resets, the N64 fields, the light
// gun and the NES camera keys (see launcher_binds.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "input/gb_binds.h"
#include "input/genesis_binds.h"
#include "input/keybinds.h"
#include "input/launcher_binds.h"
#include "input/launcher_binds_state.h"
#include "input/n64_binds.h"
#include "input/n64_pad_binds.h"
#include "input/nes_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "input/snes_pad_binds.h"
#include "launcher/launcher_ops.h"

namespace {

// Routes the binding model's load, reload, edits and resets to one store per console profile. An
// edit checks its ranges, writes the store's file and then refreshes the affected labels, usually
// by reading them back. The dispatch functions return false to hand the request back to the
// caller, and true once the profile is handled here, even if the request was out of range and
// changed nothing. Players count from 1 in the interface but from 0 in the model's arrays, hence
// the recurring player - 1. N64 work spans two files: the bindings file and a pad file keyed by
// controller GUID, whose path is derived from the first.
enum Profile { kOther, kSnes, kN64, kNes, kGenesis, kGb };

// Device indices within the N64 bindings file. Key labels are read from the keyboard device; the
// pad device holds a second copy of what set_pad writes to the per-GUID pad file.
constexpr int kN64KbDevice = 0, kN64PadDevice = 1;
constexpr int kPathBytes = 1024;
// Shared by every n64_ini() call, which refills it and returns it. The returned pointer is good
// only until the next call, so copy the text if it must outlast a change of the bindings path.
char s_n64_ini[kPathBytes];

// A null model, profile or id yields kOther, so the dispatch functions return false before they
// touch the model. "gb" and "gbc" share one store.
Profile profile_of(const LauncherModel *m) {
    if (!m || !m->profile || !m->profile->id) return kOther;
    const char *id = m->profile->id;
    if (!std::strcmp(id, "snes")) return kSnes;
    if (!std::strcmp(id, "n64")) return kN64;
    if (!std::strcmp(id, "nes")) return kNes;
    if (!std::strcmp(id, "genesis")) return kGenesis;
    if (!std::strcmp(id, "gb") || !std::strcmp(id, "gbc")) return kGb;
    return kOther;
}

// The key-bindings file, or the store's own name without one.
const char *store_file(const char *fallback) {
    // A null and an empty path both choose the fallback. A configured path wins whatever the
    // profile, so the names below apply only without one.
    return g_launcher_keybinds_path && *g_launcher_keybinds_path ? g_launcher_keybinds_path : fallback;
}
const char *n64_file() { return store_file("input.cfg"); }
const char *nes_file() { return store_file("keybinds.ini"); }
const char *genesis_file() { return store_file("settings.ini"); }
const char *gb_file() { return store_file("runtime_prefs.ini"); }
const char *n64_ini() {
    // Derived again on each call, so the pad file follows the bindings file if that path changes.
    vui_n64_pad_binds_path(n64_file(), s_n64_ini, sizeof s_n64_ini);
    return s_n64_ini;
}

bool valid_player(int player) { return player >= 1 && player <= LAUNCHER_MAX_PLAYERS; }
// index counts from 0 and isn't checked; callers validate the player first.
bool is_gamepad(const LauncherModel *m, int index) {
    return m->settings.player_source[index] == LAUNCHER_BINDS_GAMEPAD;
}

// Key labels come from slot 0 of the keyboard device, which has no player index, so each player
// gets the same ones. Pad labels depend on the GUID of the pad this player holds. The player must
// already be in range, since player - 1 indexes the label arrays directly.
void reload_n64(LauncherModel *m, int player) {
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    for (int i = 0; i < VUI_N64_INPUTS; i++) {
        // Kind 0 with value -1 is the unbound pair, the same one set_key writes for code 0.
        int32_t kind = 0, value = -1;
        vui_n64_binds_get(n64_file(), kN64KbDevice, i, 0, &kind, &value);
        vui_n64_binds_label(kind, value, m->key_labels[player - 1][i], LAUNCHER_LABEL_BYTES);
        vui_n64_pad_binds_source(n64_ini(), guid, i, m->pad_labels[player - 1][i], LAUNCHER_LABEL_BYTES);
    }
}

void reload_nes(LauncherModel *m, int player) {
    for (int i = 0; i < VUI_NES_INPUTS; i++)
        launcher_binds_code_label(vui_nes_binds_get(nes_file(), player - 1, i), m->key_labels[player - 1][i]);
}

void reload_genesis(LauncherModel *m, int player) {
    // Only two players have rows in this store; a later player's labels stay as they were.
    if (player > 2) return;
    for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
        launcher_binds_code_label(vui_genesis_binds_get_key(genesis_file(), player - 1, i),
                                  m->key_labels[player - 1][i]);
        int kind = 0, number = 0, direction = 1;
        vui_genesis_binds_get_pad(genesis_file(), player - 1, i, &kind, &number, &direction);
        genesis_pad_label(kind, number, direction, m->pad_labels[player - 1][i], LAUNCHER_LABEL_BYTES);
    }
}

void reload_gb(LauncherModel *m, int player) {
    // The Game Boy store has no player index, so only player 1 has rows.
    if (player != 1) return;
    for (int a = 0; a < VUI_GB_ACTIONS; a++) {
        // Slot 0 fills the main key label and slot 1 the alternative one.
        launcher_binds_code_label(vui_gb_binds_get_slot(gb_file(), a, 0), m->key_labels[0][a]);
        launcher_binds_code_label(vui_gb_binds_get_slot(gb_file(), a, 1), m->alt_key_labels[0][a]);
    }
}

void reload_snes(LauncherModel *m, int player) {
    // Keys come from the generic store for any player; pad labels follow for players 1 and 2 only.
    launcher_binds_reload_generic(m, player);
    if (player > 2) return;
    // The tokens arrive in the config file's order, not the order of the rows on screen. The table
    // maps each row to its token, and set_pad must use the same table or a label would show
    // another input's binding.
    const SnesGamepadTokens t = snes_gamepad_read_config_order(launcher_binds_config_file(), player);
    for (int ui = 0; ui < SNES_PAD_BINDS_INPUTS; ui++)
        snes_gamepad_label(t.token[kSnesUiToGamepadConfig[ui]], m->pad_labels[player - 1][ui], LAUNCHER_LABEL_BYTES);
}

}  // namespace

// ---- the dispatch from launcher_binds.cpp -------------------------------------------------------

bool launcher_binds_other_load(LauncherModel *m) {
    switch (profile_of(m)) {
    case kSnes: vorlinui_keybinds_init(nullptr); return true;
    case kN64:
        vui_n64_binds_init(n64_file());
        vui_n64_pad_binds_init(n64_ini());
        return true;
    case kNes:
        // With its own bindings the NES profile still counts as handled, but the shared NES store
        // is neither initialised nor read. The other NES branches keep to the same rule.
        if (m->nes_own_binds) return true;
        vui_nes_binds_init(nes_file());
        {
            // Both start as on, which is what remains for a value the getter doesn't write.
            int mouse = 1, crosshair = 1;
            vui_nes_zapper_get(nes_file(), &mouse, &crosshair);
            m->zapper_mouse = static_cast<unsigned char>(mouse);
            m->zapper_crosshair = static_cast<unsigned char>(crosshair);
        }
        // Camera keys belong to no player, so reload_nes doesn't cover them and they are loaded
        // here once.
        launcher_binds_refresh_camera(m);
        return true;
    case kGenesis: vui_genesis_binds_init(genesis_file()); return true;
    case kGb: vui_gb_binds_init(gb_file()); return true;
    case kOther: return false;
    }
    return false;
}

bool launcher_binds_other_reload(LauncherModel *m, int player) {
    switch (profile_of(m)) {
    case kSnes: reload_snes(m, player); return true;
    case kN64: reload_n64(m, player); return true;
    case kNes:
        if (!m->nes_own_binds) reload_nes(m, player);
        return true;
    case kGenesis: reload_genesis(m, player); return true;
    case kGb: reload_gb(m, player); return true;
    case kOther: return false;
    }
    return false;
}

// slot -1: the profile's key edit (launcher_binds_set_button); 0 or 1: a
// slot edit, which only the Game Boy store has.
bool launcher_binds_other_set_key(LauncherModel *m, int player, int input, int slot, int32_t code) {
    const Profile p = profile_of(m);
    // SNES keys live in the generic key store that reload_snes reads, so this edit is declined
    // just as for an unknown profile.
    if (p == kOther || p == kSnes) return false;
    // Codes run from 0 to 511. A bad code or player is swallowed with true, so the caller doesn't
    // try another store.
    if (!valid_player(player) || code < 0 || code >= 512) return true;
    if (slot >= 0 && p != kGb) return true;
    switch (p) {
    case kN64:
        if (input < 0 || input >= VUI_N64_INPUTS) return true;
        // Code 0 clears the binding: it is stored as kind 0, value -1, while code 44 is stored as
        // kind 1, value 44.
        vui_n64_binds_set(n64_file(), kN64KbDevice, input, 0, code ? 1 : 0, code ? code : -1);
        // The keyboard device is shared, so the edit shows in every player's labels; reloading
        // this player alone would leave the others stale.
        launcher_binds_refresh(m);
        return true;
    case kNes:
        if (m->nes_own_binds || input < 0 || input >= VUI_NES_INPUTS) return true;
        vui_nes_binds_set(nes_file(), player - 1, input, code);
        reload_nes(m, player);
        return true;
    case kGenesis:
        if (player > 2 || input < 0 || input >= VUI_GENESIS_INPUTS) return true;
        vui_genesis_binds_set_key(genesis_file(), player - 1, input, code);
        reload_genesis(m, player);
        return true;
    case kGb:
        if (player != 1 || input < 0 || input >= VUI_GB_ACTIONS || slot > 1) return true;
        // Slot -1, the plain key edit, lands in slot 0; slots 0 and 1 pass through, and higher
        // ones were rejected above.
        vui_gb_binds_set_slot(gb_file(), input, slot < 0 ? 0 : slot, code);
        reload_gb(m, player);
        return true;
    default: return true;
    }
}

bool launcher_binds_other_set_pad(LauncherModel *m, int player, int input, int kind, int number, int direction) {
    const Profile p = profile_of(m);
    // An invalid player is swallowed for a handled profile, while kOther still reports false.
    if (!valid_player(player)) return p != kOther;
    switch (p) {
    case kSnes: {
        if (player > 2 || input < 0 || input >= SNES_PAD_BINDS_INPUTS) return true;
        std::string token;
        // An input that has no token leaves both the file and the label unchanged.
        if (!snes_gamepad_token_for(kind, number, direction, token)) return true;
        const char *config = launcher_binds_config_file();
        // The write replaces the player's whole list, so the current one is read first to keep the
        // bindings of the other inputs.
        SnesGamepadTokens t = snes_gamepad_read_config_order(config, player);
        t.token[kSnesUiToGamepadConfig[input]] = token;
        snes_gamepad_write_config_order(config, player, t);
        // Only this row changed, so its label is set from the token without a full reload.
        snes_gamepad_label(token, m->pad_labels[player - 1][input], LAUNCHER_LABEL_BYTES);
        return true;
    }
    case kN64: {
        const char *guid = launcher_binds_pad_guid(m, player - 1);
        // The pad file is keyed by GUID, so without one there is nowhere to store the edit.
        if (input < 0 || input >= VUI_N64_INPUTS || !guid[0]) return true;
        vui_n64_pad_binds_set(n64_ini(), guid, input, kind, number, direction);
        vui_n64_pad_binds_remember(n64_ini(), guid, m->player_pad_name[player - 1], -1);
        // Repeats the edit in the bindings file, whose kinds differ: kind 1 becomes 2, and kind 2
        // becomes 4 for a negative direction or 3 otherwise. So kind 2, number 1, direction -1 is
        // stored as kind 4, value 1. Any other kind clears the entry. This copy has no GUID, so it
        // holds the latest edit from whichever pad made it.
        if (kind == 1) vui_n64_binds_set(n64_file(), kN64PadDevice, input, 0, 2, number);
        else if (kind == 2) vui_n64_binds_set(n64_file(), kN64PadDevice, input, 0, direction < 0 ? 4 : 3, number);
        else vui_n64_binds_set(n64_file(), kN64PadDevice, input, 0, 0, -1);
        launcher_binds_refresh(m);
        return true;
    }
    case kGenesis:
        if (player > 2 || input < 0 || input >= VUI_GENESIS_INPUTS) return true;
        vui_genesis_binds_set_pad(genesis_file(), player - 1, input, kind, number, direction);
        reload_genesis(m, player);
        return true;
    // Pad edits are swallowed here, since these two stores are only used for keys.
    case kNes:
    case kGb: return true;
    case kOther: return false;
    }
    return false;
}

// The scope differs by store: SNES resets the player's keys and pad map, N64 only the device the
// player uses, NES and Genesis one player's rows, and Game Boy the whole store.
bool launcher_binds_other_reset(LauncherModel *m, int player) {
    const Profile p = profile_of(m);
    if (p == kOther) return false;
    if (!valid_player(player)) return true;
    switch (p) {
    case kSnes:
        if (player > VORLINUI_KEYBINDS_PLAYERS) return true;
        vorlinui_keybinds_reset_player(player);
        vorlinui_keybinds_save();
        {
            SnesGamepadTokens t;
            // The defaults are already in config order, so the row mapping table isn't applied.
            for (int i = 0; i < SNES_GAMEPAD_TOKENS; i++) t.token[i] = kSnesGamepadDefaultControls[i];
            snes_gamepad_write_config_order(launcher_binds_config_file(), player, t);
        }
        reload_snes(m, player);
        return true;
    case kN64: {
        const char *guid = launcher_binds_pad_guid(m, player - 1);
        // A gamepad player without a GUID has no pad entry to reset and takes the keyboard branch.
        if (is_gamepad(m, player - 1) && guid[0]) {
            vui_n64_pad_binds_reset(n64_ini(), guid);
            // set_pad writes both files, so both are reset together; otherwise they would
            // disagree.
            vui_n64_binds_reset_device(n64_file(), kN64PadDevice);
        } else {
            vui_n64_binds_reset_device(n64_file(), kN64KbDevice);
        }
        launcher_binds_refresh(m);
        return true;
    }
    case kNes:
        if (m->nes_own_binds) return true;
        vui_nes_binds_reset(nes_file(), player - 1);
        reload_nes(m, player);
        return true;
    case kGenesis:
        if (player > 2) return true;
        vui_genesis_binds_reset(genesis_file(), player - 1);
        reload_genesis(m, player);
        return true;
    case kGb:
        if (player != 1) return true;
        vui_gb_binds_reset(gb_file());
        reload_gb(m, player);
        return true;
    case kOther: return false;
    }
    return false;
}

// ---- the operations of these profiles -----------------------------------------------------------

void launcher_binds_set_field(LauncherModel *m, int player, int input, int slot, int kind, int value) {
    if (profile_of(m) != kN64 || !valid_player(player) || input < 0 || input >= VUI_N64_INPUTS || slot < 0 ||
        slot >= VUI_N64_SLOTS)
        return;
    // Kind 1 is a key and goes to the keyboard device even for a gamepad player. Any other kind,
    // clearing included, goes to the device the player uses: kind 3 from a gamepad player is
    // written to device 1, kind 0 from a keyboard player to device 0.
    const int device = kind == 1 ? kN64KbDevice : is_gamepad(m, player - 1) ? kN64PadDevice : kN64KbDevice;
    vui_n64_binds_set(n64_file(), device, input, slot, kind, kind == 0 ? -1 : value);
    launcher_binds_refresh(m);
}

void launcher_binds_set_zapper(int mouse_aiming, int crosshair) {
    // Any nonzero value is stored as 1. Only the file is written; the model's zapper fields are
    // filled by the load.
    vui_nes_zapper_set(nes_file(), mouse_aiming ? 1 : 0, crosshair ? 1 : 0);
}

void launcher_binds_refresh_camera(LauncherModel *m) {
    if (profile_of(m) != kNes || m->nes_own_binds) return;
    // Bounded by both the store's key count and the model's label array, so neither is overrun if
    // one grows.
    for (int k = 0; k < VUI_NES_CAMERA_KEYS && k < LAUNCHER_CAMERA_BINDS; k++)
        launcher_binds_code_label(vui_nes_camera_bind_get(nes_file(), k), m->camera_labels[k]);
}

void launcher_binds_set_camera(LauncherModel *m, int key, int32_t code) {
    if (profile_of(m) != kNes || m->nes_own_binds || key < 0 || key >= VUI_NES_CAMERA_KEYS || code < 0 || code >= 512)
        return;
    vui_nes_camera_bind_set(nes_file(), key, code);
    launcher_binds_refresh_camera(m);
}

void launcher_binds_reset_camera(LauncherModel *m) {
    if (profile_of(m) != kNes || m->nes_own_binds) return;
    vui_nes_camera_bind_reset(nes_file());
    launcher_binds_refresh_camera(m);
}

// ---- N64 remembered pads -----------------------------------------------------------------------

void launcher_binds_save_n64_gamepad(LauncherModel *m, int player) {
    if (profile_of(m) != kN64 || !valid_player(player) || !is_gamepad(m, player - 1)) return;
    const int p = player - 1;
    const char *guid = launcher_binds_pad_guid(m, p);
    // Profiles are keyed by GUID, so a pad without one can't be saved.
    if (!guid[0]) return;
    char name[64];
    if (launcher_binds_name_counts(m->player_pad_name[p])) std::snprintf(name, sizeof name, "%s", m->player_pad_name[p]);
    else launcher_binds_psx_fallback_pad_label(guid, name, sizeof name);
    int dz = launcher_binds_pad_deadzone(m, p);
    // The file only receives 0 to 100: a model value of 130 is saved as 100, and -5 as 0.
    dz = dz < 0 ? 0 : dz > 100 ? 100 : dz;
    // The custom flag is read back and passed on, so saving neither marks an automatic name as
    // chosen by the user nor loses that mark.
    vui_n64_pad_binds_save_profile(n64_ini(), guid, name, vui_n64_pad_binds_name_is_custom(n64_ini(), guid), dz);
    launcher_binds_put_pad_name(m, p, name);
    launcher_binds_refresh(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel *m, int player, const char *name) {
    if (profile_of(m) != kN64 || !valid_player(player) || !name || !*name) return;
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    if (!guid[0]) return;
    vui_n64_pad_binds_rename(n64_ini(), guid, name);
    launcher_binds_put_pad_name(m, player - 1, name);
    launcher_binds_refresh(m);
}

void launcher_binds_delete_n64_gamepad(LauncherModel *m, int player) {
    if (profile_of(m) != kN64 || !valid_player(player)) return;
    char guid[40];
    // A copy, because the loop below changes players' sources while still comparing against this
    // GUID.
    std::snprintf(guid, sizeof guid, "%s", launcher_binds_pad_guid(m, player - 1));
    if (!guid[0]) return;
    vui_n64_pad_binds_delete(n64_ini(), guid);
    // Several players may hold the deleted pad; each of them goes back to the keyboard.
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; p++)
        if (is_gamepad(m, p) && std::strcmp(launcher_binds_pad_guid(m, p), guid) == 0)
            launcher_model_set_source(m, p, LAUNCHER_BINDS_KEYBOARD, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}
