// The binding model's stores, rows and edits (see launcher_binds.h); the
// players' pads are in launcher_binds_pads.cpp, the hotkeys in
// launcher_hotkeys.cpp.
#include "input/launcher_binds.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <cstdio>
#include <cstring>

#include "input/keybinds.h"
#include "input/launcher_binds_state.h"
#include "input/launcher_hotkeys.h"
#include "input/pad_binds.h"
#include "input/psx_binds.h"
#include "input/psx_pad_binds.h"
#include "launcher/launcher_files.h"

// Connects the launcher's model to the binding stores of the chosen profile: edits are checked,
// passed to a store, and the affected labels are then rebuilt from it. Profiles are tried in a
// fixed order: psx first, then the launcher_binds_other functions, whose false result lets the
// generic keyboard store take over. launcher_binds_load has to run first, since it sets the two
// path globals and opens the stores that refreshes and edits rely on. Players count from 1 in the
// public calls but from 0 in the model's arrays and the PSX stores.
const char *g_launcher_config_path = nullptr;
const char *g_launcher_keybinds_path = nullptr;

namespace {

constexpr int kInputIniBytes = 1024;
constexpr int32_t kMouse1 = 513, kMouse5 = 517;

// One buffer shared by all callers of launcher_binds_input_ini, which refills it on each call.
char s_input_ini[kInputIniBytes];

// The generic store's buttons behind the rows: up, down, left, right, A, B,
// X, Y, L, R, Start, Select; "gba" has no X and Y.
constexpr int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Leaving out X and Y shifts the later rows: input 6 is L here (store row 4), while in the 12-row
// table input 6 is X (store row 2). The table must therefore match the profile.
constexpr int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// A missing model, profile or id counts as no match, so callers may test the profile before they
// check the model.
bool profile_is(const LauncherModel *m, const char *id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

bool valid_player(int player) { return player >= 1 && player <= LAUNCHER_MAX_PLAYERS; }
bool valid_input(int input) { return input >= 0 && input < LAUNCHER_BINDS_PSX_INPUTS; }
// 512 lies between the two ranges and is refused.
bool valid_code(int32_t code) { return (code >= 0 && code < 512) || (code >= kMouse1 && code <= kMouse5); }

void put_label(char *field, const char *text) { launcher_files_copy_text(field, LAUNCHER_LABEL_BYTES, text); }

}  // namespace

// The field must hold LAUNCHER_LABEL_BYTES. Code 513 gives 513 - 512 = 1, so "Mouse1". A scancode
// SDL has no name for also shows as "(unbound)", although the store still holds it.
void launcher_binds_code_label(int32_t code, char *field) {
    char mouse[8];
    const char *text = "(unbound)";
    if (code >= kMouse1 && code <= kMouse5) {
        std::snprintf(mouse, sizeof mouse, "Mouse%d", int(code - 512));
        text = mouse;
    } else if (code > 0 && code < SDL_SCANCODE_COUNT) {
        const char *name = SDL_GetScancodeName(SDL_Scancode(code));
        if (name && *name) text = name;
    }
    put_label(field, text);
}

namespace {

void code_label(int32_t code, char *field) { launcher_binds_code_label(code, field); }

// The generic store's rows: players 1 and 2.
const int *generic_rows(const LauncherModel *m, int *count) {
    if (profile_is(m, "gba")) {
        *count = 10;
        return kGbaKbIndex;
    }
    *count = 12;
    return kKbIndexSnes;
}

// Rereads both slots of every input, not just an edited one, so the labels follow whatever the
// store made of the edit.
void reload_psx_keys(LauncherModel *m, int player) {
    const char *kb = launcher_binds_keybinds_file();
    for (int i = 0; i < LAUNCHER_BINDS_PSX_INPUTS; i++) {
        code_label(vui_psx_binds_get_slot(kb, player - 1, i, 0), m->key_labels[player - 1][i]);
        code_label(vui_psx_binds_get_slot(kb, player - 1, i, 1), m->alt_key_labels[player - 1][i]);
    }
}

void reload_pad_label(LauncherModel *m, int player, int input) {
    vui_psx_pad_binds_label(launcher_binds_input_ini(), launcher_binds_pad_guid(m, player - 1), input,
                            m->pad_labels[player - 1][input], LAUNCHER_LABEL_BYTES);
}

void reload_generic(LauncherModel *m, int player) {
    // The generic store treats any player other than 2 as player 1, so without this test players 3
    // to 8 would show player 1's keys.
    if (player > VORLINUI_KEYBINDS_PLAYERS) return;
    int count = 0;
    const int *rows = generic_rows(m, &count);
    for (int i = 0; i < count; i++) code_label(vorlinui_keybinds_get_button(player, rows[i]), m->key_labels[player - 1][i]);
}

}  // namespace

// ---- shared with the pads' unit -----------------------------------------------------------------

bool launcher_binds_is_psx(const LauncherModel *model) { return profile_is(model, "psx"); }

// Worked out on each call, so a path set by a later load takes effect at once.
const char *launcher_binds_keybinds_file(void) {
    return g_launcher_keybinds_path && *g_launcher_keybinds_path ? g_launcher_keybinds_path : "keybinds.ini";
}

const char *launcher_binds_input_ini(void) {
    vui_pad_binds_sibling_path(launcher_binds_keybinds_file(), "input.ini", s_input_ini, sizeof s_input_ini);
    return s_input_ini;
}

// Returns the model's own text, not a copy, so writing through it changes the player's pad. The
// index counts from 0 and is not checked.
char *launcher_binds_pad_guid(LauncherModel *model, int index) { return model->settings.pad_guid[index]; }

// Players 1 and 2 keep their dead zones in Deadzone and DeadzoneP2, the
// others in the six after them.
int &launcher_binds_pad_deadzone(LauncherModel *model, int index) {
    // Index 2 is DeadzoneP3[0] and index 7 is DeadzoneP3[5]. The caller must keep the index within
    // 0 to 7, and assigning to the result changes the settings.
    VorlinLauncherCSettings &s = model->settings;
    if (index == 0) return s.Deadzone;
    if (index == 1) return s.DeadzoneP2;
    return s.DeadzoneP3[index - 2];
}

bool launcher_binds_name_counts(const char *name) { return name && *name && std::strcmp(name, "Gamepad") != 0; }

void launcher_binds_put_pad_name(LauncherModel *model, int index, const char *text) {
    launcher_files_copy_text(model->player_pad_name[index], sizeof model->player_pad_name[index], text);
}

void launcher_binds_reload_generic(LauncherModel *model, int player) { reload_generic(model, player); }

const char *launcher_binds_config_file(void) {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

// Rebuilds labels from the stores without writing to them. The generic rows are the last resort,
// used when launcher_binds_other_reload returns false.
void launcher_binds_reload_player(LauncherModel *m, int player) {
    if (!m || !valid_player(player)) return;
    if (launcher_binds_is_psx(m)) {
        reload_psx_keys(m, player);
        for (int i = 0; i < LAUNCHER_BINDS_PSX_INPUTS; i++) reload_pad_label(m, player, i);
    } else if (!launcher_binds_other_reload(m, player)) {
        reload_generic(m, player);
    }
}

// ---- loading and the rows -----------------------------------------------------------------------

void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path) {
    // The paths are set before any store is opened, because the file helpers below read them. They
    // are kept even when there is no model.
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = keybinds_path;
    if (!model) return;
    if (launcher_binds_is_psx(model)) {
        vui_psx_binds_init(launcher_binds_keybinds_file());
        vui_psx_pad_binds_init(launcher_binds_input_ini());
        launcher_binds_hydrate_psx_pad_names(model);
    } else if (!launcher_binds_other_load(model)) {
        // Null makes the generic store use keybinds.ini in the current folder, whatever
        // keybinds_path says.
        vorlinui_keybinds_init(nullptr);
    }
    // Must follow the opening of the stores, since the labels are read from them.
    launcher_binds_refresh(model);
    launcher_hotkeys_load_labels(model);
}

void launcher_binds_refresh(LauncherModel *model) {
    for (int p = 1; p <= LAUNCHER_MAX_PLAYERS; p++) launcher_binds_reload_player(model, p);
}

// ---- edits --------------------------------------------------------------------------------------

void launcher_binds_set_button_slot(LauncherModel *m, int player, int input, int slot, int32_t code) {
    // When this call returns false, the next test stops every profile but psx, so a generic
    // profile gets no slot edit. A null model skips this call and is stopped there too.
    if (m && !launcher_binds_is_psx(m) && valid_code(code) && launcher_binds_other_set_key(m, player, input, slot, code))
        return;
    if (!launcher_binds_is_psx(m) || !valid_player(player) || !valid_input(input) || slot < 0 || slot > 1 ||
        !valid_code(code))
        return;
    vui_psx_binds_set_slot(launcher_binds_keybinds_file(), player - 1, input, slot, code);
    reload_psx_keys(m, player);
}

void launcher_binds_set_button(LauncherModel *m, int player, int input, int32_t code) {
    if (!m || !valid_player(player) || !valid_code(code)) return;
    if (launcher_binds_is_psx(m)) {
        launcher_binds_set_button_slot(m, player, input, 0, code);
        return;
    }
    // Slot -1 is neither the primary 0 nor the alternate 1: this call names no slot.
    if (launcher_binds_other_set_key(m, player, input, -1, code)) return;
    int count = 0;
    const int *rows = generic_rows(m, &count);
    // Mouse codes pass valid_code but are refused here, because the generic store reads the
    // keyboard state only. The player test keeps an edit for player 3 from landing on player 1's
    // row.
    if (player > VORLINUI_KEYBINDS_PLAYERS || input < 0 || input >= count || code >= 512) return;
    vorlinui_keybinds_set_button(player, rows[input], code);
    // Saving writes both players' rows. The label is then reread from memory, so it shows the new
    // key even if the file could not be written.
    vorlinui_keybinds_save();
    reload_generic(m, player);
}

void launcher_binds_set_pad_button(LauncherModel *m, int player, int input, int kind, int number, int direction) {
    if (m && !launcher_binds_is_psx(m)) {
        launcher_binds_other_set_pad(m, player, input, kind, number, direction);
        return;
    }
    if (!launcher_binds_is_psx(m) || !valid_player(player) || !valid_input(input)) return;
    const char *guid = launcher_binds_pad_guid(m, player - 1);
    // Mappings are stored per pad GUID, so without one there is nothing to attach the source to.
    if (!guid[0]) return;
    const char *ini = launcher_binds_input_ini();
    vui_psx_pad_binds_set(ini, guid, input, kind, number, direction);
    vui_psx_pad_binds_remember(ini, guid, m->player_pad_name[player - 1], -1);
    reload_pad_label(m, player, input);
}

void launcher_binds_reset_player(LauncherModel *m, int player) {
    if (!m || !valid_player(player)) return;
    if (launcher_binds_is_psx(m)) {
        const char *guid = launcher_binds_pad_guid(m, player - 1);
        // The GUID alone decides: a player who has one gets the pad's mapping reset and keeps the
        // keyboard keys as they are. The keyboard defaults return only when the GUID is empty.
        if (guid[0]) vui_psx_pad_binds_reset(launcher_binds_input_ini(), guid);
        else vui_psx_binds_reset(launcher_binds_keybinds_file(), player - 1);
    } else if (launcher_binds_other_reset(m, player)) {
        return;
    } else {
        // Without this test, resetting player 3 would reset player 1's keys in the generic store.
        if (player > VORLINUI_KEYBINDS_PLAYERS) return;
        vorlinui_keybinds_reset_player(player);
        vorlinui_keybinds_save();
    }
    launcher_binds_reload_player(m, player);
}

void launcher_binds_save_psx_keyboard(LauncherModel *m, int player) {
    // The psx test also covers a null model, which never counts as psx.
    if (!launcher_binds_is_psx(m) || !valid_player(player)) return;
    vui_psx_binds_save(launcher_binds_keybinds_file());
    launcher_binds_reload_player(m, player);
}
