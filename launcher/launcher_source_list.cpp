// The choices of a player's input-source combo: None, the keyboard (with
// the mouse for the first player where the host offers it) and the
// gamepads. On the NES profile the gamepads are the attached ones; on
// the others a table merges the pads input.ini remembers (PlayStation),
// the player's own pad (PlayStation) and the attached pads, unique by
// GUID. A pad another visible player holds is shown disabled.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "input/launcher_binds.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Rows beyond this number are dropped by add_entry.
constexpr int kMaxEntries = 32;
// Values of player_source in the settings, as compared and set below.
constexpr int kSourceNone = 0, kSourceKeyboard = 1, kSourceGamepad = 2;

// The profiles that differ here: psx merges remembered pads into the list, nes skips the table,
// and psx, snes and n64 do follow-up work on the bindings after a pad is chosen.
enum class Kind { psx, snes, n64, nes, other };

// One row of the combo. The strings are copies, cut to their fields, so a row does not depend on
// the buffers it was built from.
struct PadEntry {
    char guid[40];
    char label[64];
    uint32_t instance;
    bool connected;
};

// The filled rows are those below count; anything above it is stale.
struct PadTable {
    PadEntry rows[kMaxEntries];
    int count = 0;
};

const char *tr(const char *text) { return launcher_i18n_text(text); }

// A selectable that tells the probe whether it is selected.
bool choice(const char *text, bool selected) {
    const bool clicked = ImGui::Selectable(text, selected);
    ui_probe_mark_selected(selected);
    return clicked;
}

Kind profile_kind(const LauncherModel *m) {
    const char *id = m->profile ? m->profile->id : nullptr;
    if (!id) return Kind::other;
    if (std::strcmp(id, "psx") == 0) return Kind::psx;
    if (std::strcmp(id, "snes") == 0) return Kind::snes;
    if (std::strcmp(id, "n64") == 0) return Kind::n64;
    if (std::strcmp(id, "nes") == 0) return Kind::nes;
    return Kind::other;
}

// A pad name counts when it is neither empty nor SDL's stand-in.
bool name_counts(const char *name) { return name && name[0] && std::strcmp(name, "Gamepad") != 0; }

void put(char *out, size_t cap, const char *text) { std::snprintf(out, cap, "%s", text ? text : ""); }

// Finds the attached pad of a GUID, or null when it is not plugged in. With two pads of the same
// GUID the first one answers.
const LauncherPadInfo *attached_with(const char *guid) {
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        if (std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

// The row added unless its GUID is empty or already listed, or the table
// is full.
void add_entry(PadTable &t, const char *guid, const char *label, uint32_t instance, bool connected) {
    // The first row of a GUID wins, so the order of the calls in build_table decides which label
    // and instance are shown.
    if (!guid || !guid[0] || t.count >= kMaxEntries) return;
    for (int i = 0; i < t.count; ++i)
        if (std::strcmp(t.rows[i].guid, guid) == 0) return;
    PadEntry &e = t.rows[t.count++];
    put(e.guid, sizeof e.guid, guid);
    put(e.label, sizeof e.label, name_counts(label) ? label : "Controller");
    e.instance = instance;
    e.connected = connected;
}

// For PlayStation the remembered pads come first, then the player's own pad, then the attached
// ones. A pad in several of these sources keeps the row of the first. The other profiles get the
// attached pads alone.
void build_table(const LauncherModel *m, int player, Kind kind, PadTable &t) {
    if (kind == Kind::psx) {
        const int known = launcher_binds_psx_known_count();
        for (int i = 0; i < known; ++i) {
            char guid[40] = {}, name[64] = {};
            if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name) || !guid[0]) continue;
            const LauncherPadInfo *pad = attached_with(guid);
            // The attached device's own name replaces the remembered one, unless the user has
            // named the pad or the device reports nothing better than "Gamepad".
            if (pad && !launcher_binds_psx_name_is_custom(guid) && name_counts(pad->name))
                put(name, sizeof name, pad->name);
            add_entry(t, guid, name, pad ? pad->instance : 0, pad != nullptr);
        }
        const char *own = m->settings.pad_guid[player];
        if (m->settings.player_source[player] == kSourceGamepad && own[0]) {
            const LauncherPadInfo *pad = attached_with(own);
            const int stored = m->settings.pad_instance[player];
            // pad_instance is read as one above the instance, with 0 for none: a stored 4 means
            // instance 3. It serves here while the pad is unplugged; an attached pad gives its
            // current instance.
            const uint32_t instance = pad ? pad->instance : stored > 0 ? uint32_t(stored - 1) : 0;
            add_entry(t, own, m->player_pad_name[player], instance, pad != nullptr);
        }
    }
    // Adds the pads not listed yet; for those already in the table add_entry does nothing.
    for (int i = 0; i < g_pad_count && i < 8; ++i)
        add_entry(t, g_pads[i].guid, g_pads[i].name, g_pads[i].instance, true);
}

// Another visible player holds the pad of this GUID.
bool taken_by_other(const LauncherModel *m, int player, const char *guid) {
    // Players beyond the visible count are left out, so a pad still set for a hidden player does
    // not count as taken.
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible && p < LAUNCHER_MAX_PLAYERS; ++p)
        if (p != player && m->settings.player_source[p] == kSourceGamepad && m->settings.pad_guid[p][0] &&
            std::strcmp(m->settings.pad_guid[p], guid) == 0)
            return true;
    return false;
}

void no_pad_line() {
    ImGui::BeginDisabled();
    choice(tr("(no gamepad connected)"), false);
    ImGui::EndDisabled();
}

// Lists the attached pads directly, without merging by GUID, so two identical pads get a row each
// and can be told apart by instance.
void nes_pads(LauncherModel *m, int player) {
    const int source = m->settings.player_source[player];
    const int stored = m->settings.pad_instance[player];
    const char *guid = m->settings.pad_guid[player];
    if (g_pad_count <= 0) {
        no_pad_line();
        return;
    }
    for (int i = 0; i < g_pad_count && i < 8; ++i) {
        const LauncherPadInfo &pad = g_pads[i];
        // A stored instance decides alone: a stored 3 marks the pad with instance 2. The GUID is
        // compared only when no instance is stored.
        const bool selected = source == kSourceGamepad &&
                              (stored > 0 ? uint32_t(stored - 1) == pad.instance
                                          : guid[0] && std::strcmp(guid, pad.guid) == 0);
        // The index keeps rows with the same pad name apart for ImGui.
        ImGui::PushID(i);
        if (choice(pad.name, selected))
            launcher_model_set_source(m, player, kSourceGamepad, int(pad.instance), pad.name, pad.guid);
        ImGui::PopID();
    }
}

// The source is set first, so that the binding calls after it run for the newly chosen pad.
void chosen(LauncherModel *m, int player, Kind kind, const PadEntry &e) {
    launcher_model_set_source(m, player, kSourceGamepad, int(e.instance), e.label, e.guid);
    switch (kind) {
    case Kind::psx:
        launcher_binds_apply_psx_pad_profile(m, player);
        launcher_binds_refresh(m);
        break;
    case Kind::n64:
        launcher_binds_refresh(m);
        break;
    case Kind::snes:
        // This call takes the player one above the index, so player 0 is passed as 1; the
        // PlayStation call above takes the index itself.
        launcher_binds_apply_snes_pad_profile(m, player + 1);
        launcher_binds_refresh(m);
        break;
    default:
        break;
    }
}

}  // namespace

void draw_source_selectables(LauncherModel *m, int player) {
    if (!m || player < 0 || player >= LAUNCHER_MAX_PLAYERS) return;
    const Kind kind = profile_kind(m);
    const int source = m->settings.player_source[player];
    if (choice(tr("None"), source == kSourceNone)) {
        launcher_model_set_source(m, player, kSourceNone, 0, nullptr, nullptr);
        if (kind == Kind::psx) launcher_binds_refresh(m);
    }
    // With the mouse on offer the first player has two keyboard rows. Both stand for the same
    // source and differ in mouse_enabled, so they go through launcher_model_set_mouse_source.
    if (m->offers_mouse && player == 0) {
        const bool mouse = m->settings.mouse_enabled != 0;
        if (choice(tr("Keyboard + Mouse"), source == kSourceKeyboard && mouse))
            launcher_model_set_mouse_source(m, 1);
        if (choice(tr("Keyboard"), source == kSourceKeyboard && !mouse))
            launcher_model_set_mouse_source(m, 0);
    } else if (choice(tr("Keyboard"), source == kSourceKeyboard)) {
        launcher_model_set_source(m, player, kSourceKeyboard, 0, nullptr, nullptr);
        if (kind == Kind::psx) launcher_binds_refresh(m);
    }
    if (kind == Kind::nes) {
        nes_pads(m, player);
        return;
    }
    static PadTable s_table;  // rebuilt on every call
    // Resetting the count is enough, as rows are written again before they are read.
    s_table.count = 0;
    build_table(m, player, kind, s_table);
    if (s_table.count == 0) {
        no_pad_line();
        return;
    }
    const char *own = m->settings.pad_guid[player];
    for (int i = 0; i < s_table.count; ++i) {
        const PadEntry e = s_table.rows[i];
        const bool taken = taken_by_other(m, player, e.guid);
        char text[96];
        if (e.connected) std::snprintf(text, sizeof text, "%s", e.label);
        else std::snprintf(text, sizeof text, "%s %s", e.label, tr("(disconnected)"));
        // Selection goes by GUID here, since the table holds one row per GUID. A remembered pad
        // therefore stays selected while it is unplugged.
        const bool selected = source == kSourceGamepad && own[0] && std::strcmp(own, e.guid) == 0;
        ImGui::PushID(i);
        if (taken) ImGui::BeginDisabled();
        const bool clicked = choice(text, selected);
        if (taken) ImGui::EndDisabled();
        ImGui::PopID();
        // An unplugged pad can be chosen too; a pad held by another visible player cannot.
        if (clicked && !taken) chosen(m, player, kind, e);
    }
}
