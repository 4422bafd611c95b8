// The players, pads, mouse and memory-card slots of the dashboard's
// controller and save panels and of the Controller page (see
// launcher_ops.h).
#include "launcher/launcher_ops.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_files.h"
#include "launcher/memcard_format.h"

namespace {

// Keeps the model's player, pad, mouse and memory-card settings in step with each other as the
// pages change them. Player numbers are clamped to a valid player, while memory-card slots and
// mouse buttons out of range are ignored. A change of source carries on into the pad type unless
// the profile lists its own modes, and setting a source other than a gamepad drops the stored
// gamepad. A new card path discards what was known about the slot before the host inspects the
// card. Labels and counts are worked out from the model at the time of the call.
constexpr const char *kButtonNames[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                          "X",  "Y",    "L",    "R",     "Start", "Select"};
// The position is the hotkey number. Too many names for LAUNCHER_HOTKEYS fail to compile, but too
// few leave null entries that launcher_hotkey_name would return.
constexpr const char *kHotkeyNames[LAUNCHER_HOTKEYS] = {
    "Fullscreen",    "Reset",          "Pause",           "Pause (dimmed)",    "Fast-forward", "Window bigger",
    "Window smaller", "Volume up",     "Volume down",     "FPS readout",       "Toggle renderer",
    "Solar level up", "Solar level down", "Resume live solar", "Rewind",        "Save states menu",
    "Open launcher", "Fast-forward toggle"};
// Cycling the source adds 1 and takes the remainder by 3, so these must stay 0, 1 and 2.
constexpr int kSourceNone = 0, kSourceKeyboard = 1, kSourceGamepad = 2;
constexpr int kPadAnalog = 1, kPadDigital = 2;  // pad_type without a profile mode list

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int flip(int v) { return v ? 0 : 1; }
int player_index(int player) { return clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1); }

// The array reference supplies the size, so a field cannot be passed with the wrong capacity.
template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

bool psx_profile(const LauncherModel *m) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// A list that is null or empty counts as none, and pad_type then holds kPadAnalog or kPadDigital
// instead of a mode id.
bool has_mode_list(const LauncherModel *m) {
    return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// Players 1 and 2 keep their dead zones in Deadzone and DeadzoneP2, the
// others in the six ints after them.
int &deadzone(VorlinLauncherCSettings &s, int player) {
    // The player must already have gone through player_index, because player - 2 is used as an
    // index unchecked. The result is a reference, so callers write the setting through it.
    if (player == 0) return s.Deadzone;
    if (player == 1) return s.DeadzoneP2;
    return s.DeadzoneP3[player - 2];
}

// The pad type that follows a source: a keyboard plays a digital pad, a
// gamepad an analog one (only where the player chooses the mode and the
// profile has no list of its own).
void pad_type_follows(LauncherModel *m, int p) {
    if (!m->has_controllers || !m->offers_analog || has_mode_list(m)) return;
    // With no source the pad type stays as it was.
    const int source = m->settings.player_source[p];
    if (source == kSourceKeyboard) m->settings.pad_type[p] = kPadDigital;
    else if (source == kSourceGamepad) m->settings.pad_type[p] = kPadAnalog;
}

// The player's gamepad forgotten.
void unbind_pad(LauncherModel *m, int p) {
    // The gamepad is held twice, as the live instance and name in the model and as the instance
    // and GUID in the settings, so both sides are cleared together.
    m->player_pad_instance[p] = 0;
    m->settings.pad_instance[p] = 0;
    m->player_pad_name[p][0] = 0;
    m->settings.pad_guid[p][0] = 0;
}

char *memcard_path(LauncherModel *m, int slot) {
    return slot == 0 ? m->settings.memcard_path_1 : m->settings.memcard_path_2;
}

// The slot's card as the host's inspector sees it; a card it cannot
// inspect stays uninspected.
void inspect_memcard(LauncherModel *m, int slot) {
    const char *path = memcard_path(m, slot);
    if (!m->memcard_inspect || !path[0]) return;
    VorlinLauncherCMemcard card;
    // Zeroed first, so a field the inspector does not fill reads as 0.
    std::memset(&card, 0, sizeof card);
    if (!m->memcard_inspect(path, &card)) return;
    LauncherMemcardSlot &kept = m->memcard[slot];
    kept.block_mask = 0;
    // Bit i stands for block i: blocks 0 and 3 in use give 1 + 8 = 9.
    for (int i = 0; i < 15; ++i)
        if (card.in_use[i]) kept.block_mask = uint16_t(kept.block_mask | (1u << i));
    kept.inspected = 1;
    kept.formatted = card.formatted ? 1 : 0;
}

}  // namespace

extern "C" {

// ---- memory-card slots ---------------------------------------------------------------------------

void launcher_model_set_memcard_path(LauncherModel *m, int slot, const char *path) {
    if (!m || slot < 0 || slot > 1) return;
    launcher_files_copy_text(memcard_path(m, slot), sizeof m->settings.memcard_path_1, path);
    LauncherMemcardSlot &kept = m->memcard[slot];
    // Reset before the inspection, which returns early when there is no inspector, no path or no
    // answer; the flags of the previous card would otherwise remain.
    kept.created = kept.inspected = kept.formatted = 0;
    inspect_memcard(m, slot);
}

int launcher_model_new_memcard(LauncherModel *m, int slot, const char *path) {
    if (!m || slot < 0 || slot > 1 || !path || !path[0]) return 0;
    // Formatting comes first, so a failure leaves the slot with its previous card.
    if (vorlinui_memcard_format_file(path) != 0) return 0;
    launcher_model_set_memcard_path(m, slot, path);
    // Must follow the call above, which clears created.
    m->memcard[slot].created = 1;
    return 1;
}

void launcher_model_toggle_memcard(LauncherModel *m, int slot) {
    if (m && slot >= 0 && slot <= 1) m->settings.memcard_flags[slot] = flip(m->settings.memcard_flags[slot]);
}

// ---- players, multitap and netplay seats ---------------------------------------------------------

int launcher_model_visible_player_count(const LauncherModel *m) {
    if (!m) return 1;
    const int p = m->player_count;
    if (p > LAUNCHER_MAX_PLAYERS) return LAUNCHER_MAX_PLAYERS;
    if (p <= 2) return p < 1 ? 1 : p;
    // With a player_count of 4, a psx profile shows 4 players with the multitap on and 2 with it
    // off; another profile shows 2.
    return psx_profile(m) && m->settings.multitap ? p : 2;
}

int launcher_model_multitap_available(const LauncherModel *m) { return m && m->player_count > 2 && psx_profile(m); }

int launcher_model_multitap_enabled(const LauncherModel *m) {
    return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel *m) {
    if (!launcher_model_multitap_available(m)) return;
    m->settings.multitap = flip(m->settings.multitap);
    const int visible = launcher_model_visible_player_count(m);
    // Turning the multitap off can hide the selected player: with index 3 selected and 2 players
    // visible, the selection moves to index 1.
    if (m->selected_player >= visible) m->selected_player = visible - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel *m) {
    // Unavailable only where the player cannot choose the mode and the default pad is digital.
    return launcher_model_multitap_available(m) && !(!m->offers_analog && m->default_pad_type == kPadDigital);
}

int launcher_model_multitap_analog_enabled(const LauncherModel *m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel *m) {
    if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = flip(m->settings.multitap_analog);
}

int launcher_model_netplay_room_max_players(const LauncherModel *m, int room_kind) {
    if (!m) return 0;
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (np && np->room_type_max_players) {
        const int answer = np->room_type_max_players(np->user_data, room_kind);
        // An answer of 1 or less counts as none and the game's own player count decides: an answer
        // of 0 with a player_count of 4 gives 4.
        if (answer > 1) return answer > LAUNCHER_MAX_PLAYERS ? LAUNCHER_MAX_PLAYERS : answer;
    }
    // A room never has fewer than two seats here, even for a single-player game.
    if (m->player_count <= 1) return 2;
    return m->player_count > LAUNCHER_MAX_PLAYERS ? LAUNCHER_MAX_PLAYERS : m->player_count;
}

// ---- sources and pad modes -----------------------------------------------------------------------

void launcher_model_cycle_player_src(LauncherModel *m, int player) {
    if (!m) return;
    const int p = player_index(player);
    int &source = m->settings.player_source[p];
    // Clamping first brings a stray value back into the cycle: -3 is taken as 0 and becomes
    // keyboard, 7 is taken as gamepad and becomes none. The stored gamepad is left alone.
    source = (clamp_int(source, kSourceNone, kSourceGamepad) + 1) % 3;
    pad_type_follows(m, p);
}

void launcher_model_set_source(LauncherModel *m, int player, int source, int instance, const char *name,
                               const char *guid) {
    if (!m) return;
    const int p = player_index(player);
    m->settings.player_source[p] = clamp_int(source, kSourceNone, kSourceGamepad);
    if (source == kSourceGamepad) {
        m->player_pad_instance[p] = instance;
        // Instance 0 is stored as 1. The addition is unsigned because a signed one could overflow.
        m->settings.pad_instance[p] = int(unsigned(instance) + 1u);  // the record keeps 0 for no gamepad
        put(m->player_pad_name[p], name ? name : "Gamepad");
        put(m->settings.pad_guid[p], guid);
    } else {
        unbind_pad(m, p);
    }
    pad_type_follows(m, p);
}

const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
    if (!m) return "";
    const int p = player_index(player);
    const int source = m->settings.player_source[p];
    if (source <= kSourceNone) return "None";
    if (source == kSourceKeyboard)
        return player <= 0 && m->offers_mouse && m->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    const char *name = m->player_pad_name[p];
    // "Gamepad" is the placeholder launcher_model_set_source stores for a pad without a name, so
    // the GUID is preferred to it when there is one.
    if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
    if (m->settings.pad_guid[p][0]) return m->settings.pad_guid[p];
    return "Gamepad";
}

void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode) {
    if (!m || !m->has_controllers || !m->offers_analog) return;
    const int p = clamp_int(player, 0, 1);
    if (has_mode_list(m)) {
        // Only an id from the profile's list is accepted; another mode leaves the setting
        // unchanged.
        for (int i = 0; i < m->profile->pad_mode_count; ++i) {
            if (m->profile->pad_modes[i].id == mode) {
                m->settings.pad_type[p] = mode;
                return;
            }
        }
        return;
    }
    if (m->settings.player_source[p] == kSourceKeyboard) {
        if (mode == kPadDigital) m->settings.pad_type[p] = mode;  // a keyboard has no sticks
        return;
    }
    m->settings.pad_type[p] = clamp_int(mode, kPadAnalog, kPadDigital);
}

int launcher_model_active_button_count(const LauncherModel *m, int player) {
    if (!m) return 0;
    const LauncherSystemProfile *pr = m->profile;
    const int n = pr ? clamp_int(pr->pad_button_count, 0, LAUNCHER_MAX_BUTTONS) : 12;
    if (!has_mode_list(m)) return n;
    // The selected mode can override the profile's count: if the profile has 16 buttons and the
    // mode 14, the answer is 14. A pad type missing from the list falls back to 16. Binding
    // capture uses this count to bound the action it writes.
    const int type = m->settings.pad_type[clamp_int(player, 0, 1)];
    for (int i = 0; i < pr->pad_mode_count; ++i)
        if (pr->pad_modes[i].id == type) return clamp_int(pr->pad_modes[i].button_count, 0, LAUNCHER_MAX_BUTTONS);
    return n;
}

// ---- dead zones ----------------------------------------------------------------------------------

void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta) {
    if (!m) return;
    int &dz = deadzone(m->settings, player_index(player));
    const long v = long(dz) + delta;
    // 95 with a delta of 10 stops at 100, and 3 with -5 stops at 0.
    dz = v < 0 ? 0 : v > 100 ? 100 : int(v);
}

void launcher_model_set_deadzone(LauncherModel *m, int player, int pct) {
    if (m) deadzone(m->settings, player_index(player)) = clamp_int(pct, 0, 100);
}

void launcher_model_cycle_deadzone_pct(LauncherModel *m) {
    if (!m) return;
    int v = clamp_int(m->settings.Deadzone, 0, 50);
    // Steps to the next multiple of 5: 12 becomes 12 - 2 + 5 = 15, and 50 becomes 55, which wraps
    // to 0. Both of the first two players get the result.
    v = v - v % 5 + 5;
    if (v > 50) v = 0;
    m->settings.Deadzone = m->settings.DeadzoneP2 = v;
}

const char *launcher_model_deadzone_pct_label(const LauncherModel *m) {
    // The text lives in one static buffer, so it holds only until the next call and must not be
    // shared between threads.
    static char s_text[8];
    if (!m) return "";
    std::snprintf(s_text, sizeof s_text, "%d%%", clamp_int(m->settings.Deadzone, 0, 50));
    return s_text;
}

// ---- mouse and gyro ------------------------------------------------------------------------------

void launcher_model_set_mouse_source(LauncherModel *m, int on) {
    if (!m || !m->offers_mouse) return;
    // The first player moves to the keyboard whether on is set or not; on decides only if the
    // mouse joins it.
    m->settings.player_source[0] = kSourceKeyboard;
    unbind_pad(m, 0);
    if (m->has_controllers && m->offers_analog && !has_mode_list(m)) m->settings.pad_type[0] = kPadDigital;
    m->settings.mouse_enabled = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel *m, float sensitivity) {
    if (!m) return;
    if (!(sensitivity >= 0.01f)) sensitivity = 0.01f;  // also a NaN
    m->settings.mouse_sensitivity = sensitivity > 0.5f ? 0.5f : sensitivity;
}

void launcher_model_toggle_mouse_invert_x(LauncherModel *m) {
    if (m) m->settings.mouse_invert_x = flip(m->settings.mouse_invert_x);
}

void launcher_model_toggle_mouse_invert_y(LauncherModel *m) {
    if (m) m->settings.mouse_invert_y = flip(m->settings.mouse_invert_y);
}

void launcher_model_set_mouse_bind(LauncherModel *m, int button, int action) {
    // Negative actions are all stored as -1.
    if (m && button >= 0 && button <= 2) m->settings.mouse_binds[button] = action < 0 ? -1 : action;
}

void launcher_model_set_gyro_sensitivity(LauncherModel *m, float scale) {
    if (!m || !m->offers_motion) return;
    // Negated so that a NaN, for which every ordered comparison is false, also ends up at 0.25.
    if (!(scale >= 0.25f)) scale = 0.25f;
    m->settings.motion_scale = scale > 4.0f ? 4.0f : scale;
}

// Profiles may have more buttons than these twelve names; the extra indices read "?".
const char *launcher_button_name(int i) { return i >= 0 && i < 12 ? kButtonNames[i] : "?"; }

const char *launcher_hotkey_name(int i) { return i >= 0 && i < LAUNCHER_HOTKEYS ? kHotkeyNames[i] : "?"; }

}  // extern "C"
