// The Controller view: one player's input source and remembered gamepad
// profile with its rename dialog and dead zone, the accessory pak, the
// host-offered mouse, motion, camera and light-gun sections, the bindings
// and the assist shortcuts, each a bordered region present only under its
// condition.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/launcher_binds.h"
#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

constexpr int kSourceKeyboard = 1, kSourceGamepad = 2;
constexpr float kSourceComboW = 200.0f, kDeleteW = 130.0f, kRenameInputW = 320.0f, kModalButtonW = 120.0f;
constexpr float kDeadzoneW = 240.0f, kRowControlW = 200.0f, kMeterMaxW = 360.0f, kMeterH = 26.0f;
// The two upper ends of the dead zone slider, in percent; source_section picks one from the stored
// value.
constexpr int kDeadzoneNarrowMax = 50, kDeadzoneWideMax = 100;
// Meter units per rad/s at 1.00x, with the sign turned round: 1 rad/s gives -128, and the limit of
// 1536 is reached at 12 rad/s.
constexpr float kGyroScale = -128.0f, kGyroLimit = 1536.0f;
constexpr double kSavedShownSeconds = 2.5;
constexpr int kCameraFeatureFlag = 1;  // a feature record's extra_int bit: the feature drives the 3D camera

// One buffer per profile, shared by the players, filled when its rename button is pressed. The
// size must stay 64, because rename_modal receives a bare pointer and passes 64 to InputText.
char s_rename_buf[64], s_snes_rename_buf[64], s_n64_rename_buf[64];
// Raised by the rename buttons and lowered by rename_modal when it opens the popup.
bool s_rename_open, s_snes_rename_open, s_n64_rename_open;
// In ImGui::GetTime seconds: the confirmation shows until this moment.
double s_n64_saved_until = 0.0;

// The row number is also the index into settings.mouse_binds, so the order is fixed by the stored
// settings.
const char *const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
// Indexed by camera action, in step with kPadDefaults, the model's camera_labels and the target
// passed to a camera capture.
const char *const kActionLabels[LAUNCHER_CAMERA_BINDS] = {
    "Look up",     "Look down",  "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in",     "Zoom out",   "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Text for display; nothing here reads or changes a gamepad binding.
const char *const kPadDefaults[LAUNCHER_CAMERA_BINDS] = {
    "Right stick up", "Right stick down", "Right stick left", "Right stick right", "-", "-", "-", "-", "-", "-", "-", "-"};

const char *tr(const char *text) { return launcher_i18n_text(text); }

bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The first two players have fields of their own and the rest share an array, so player index 2
// reads DeadzoneP3[0]. Expects the index already clamped by draw_controller_config_view.
int stored_deadzone(const LauncherModel *m, int p) {
    if (p == 0) return m->settings.Deadzone;
    if (p == 1) return m->settings.DeadzoneP2;
    return m->settings.DeadzoneP3[p - 2];
}

// Opens a region that grows with its content. The caller owes an ImGui::EndChild whatever
// BeginChild returned.
void bordered(const char *id) { ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY); }

// Translates the text itself, so callers pass the untranslated string.
void muted(const LauncherTheme &th, const char *text) { ImGui::TextColored(theme_vec(th.text_dim), "%s", tr(text)); }

// The rename dialog of one profile: its buffer, its input's id and the
// store's rename operation.
void rename_modal(LauncherModel *m, int p, const char *title, const char *prompt, const char *input_id, char *buf,
                  bool *open, void (*rename)(LauncherModel *, int, const char *)) {
    // OpenPopup runs here and not at the button, so that it and BeginPopupModal see the same
    // window and id stack; ImGui would otherwise treat them as two different popups.
    if (*open) {
        ImGui::OpenPopup(title);
        *open = false;
    }
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    // Centred when it appears, after which the player may move it.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup belongs to a true result alone, so a closed dialog returns here.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(tr(prompt));
    ImGui::SetNextItemWidth(kRenameInputW);
    const bool enter = ImGui::InputText(input_id, buf, 64, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button(tr("Cancel"), ImVec2(kModalButtonW, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    // Read after the input field has run, so this frame's typing counts. Enter does not go through
    // the disabled OK button, which is why the test is repeated below.
    const bool empty = buf[0] == 0;
    ImGui::BeginDisabled(empty);
    const bool ok = ImGui::Button(tr("OK"), ImVec2(kModalButtonW, 0.0f));
    ImGui::EndDisabled();
    if ((ok || enter) && !empty) {
        // The rename operations count players from 1, the view from 0.
        rename(m, p + 1, buf);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Moves the cursor so that an item of width w ends at the right edge: a content edge at 600 and a
// width of 130 give 470. A cursor already past that point stays, so in a narrow window the item
// follows its neighbour instead of covering it.
void right_edge(float w) {
    const float x = ImGui::GetWindowContentRegionMax().x - w;
    if (ImGui::GetCursorPosX() < x) ImGui::SetCursorPosX(x);
}

// Continues the source combo's row with the buttons of the active profile; a profile other than
// the three draws none. They are disabled unless the player's source is a gamepad with a
// remembered GUID, since the stores have nothing to work on otherwise.
void profile_buttons(LauncherModel *m, const LauncherTheme &th, int p) {
    const bool remembered = m->settings.player_source[p] == kSourceGamepad && m->settings.pad_guid[p][0];
    const char *save_tip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
    ImGui::BeginDisabled(!remembered);
    if (profile_is(m, "psx")) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) {
            // Starts the dialog from the current name, cut to 63 characters if it is longer.
            std::snprintf(s_rename_buf, sizeof s_rename_buf, "%s", m->player_pad_name[p]);
            s_rename_open = true;
        }
        ImGui::SameLine();
        right_edge(kDeleteW);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(kDeleteW, 0.0f))) launcher_binds_delete_psx_gamepad(m, p + 1);
    } else if (profile_is(m, "snes")) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Save Profile"))) launcher_binds_save_snes_gamepad(m, p + 1);
        // Attaches to the button just drawn, so it must follow it directly. ImGui's default
        // tooltip rules include disabled items, hence the explicit test.
        if (remembered) ImGui::SetItemTooltip("%s", tr(save_tip));
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename"))) {
            std::snprintf(s_snes_rename_buf, sizeof s_snes_rename_buf, "%s", m->player_pad_name[p]);
            s_snes_rename_open = true;
        }
        ImGui::SameLine();
        right_edge(kDeleteW);
        if (ImGui::Button(tr("Delete Profile"), ImVec2(kDeleteW, 0.0f))) launcher_binds_delete_snes_gamepad(m, p + 1);
        if (remembered)
            ImGui::SetItemTooltip("%s", tr("Forget this controller's saved profile. The mapping in use is not changed."));
    } else if (profile_is(m, "n64")) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Save Profile"))) {
            launcher_binds_save_n64_gamepad(m, p + 1);
            // Pushes the deadline 2.5 seconds ahead; pressing again within that time extends the
            // message.
            s_n64_saved_until = ImGui::GetTime() + kSavedShownSeconds;
        }
        if (remembered) ImGui::SetItemTooltip("%s", tr(save_tip));
        if (ImGui::GetTime() < s_n64_saved_until) {
            ImGui::SameLine();
            ImGui::TextColored(theme_vec(th.text), "%s", tr("Input Profile Saved!"));
        }
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) {
            std::snprintf(s_n64_rename_buf, sizeof s_n64_rename_buf, "%s", m->player_pad_name[p]);
            s_n64_rename_open = true;
        }
        ImGui::SameLine();
        right_edge(kDeleteW);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(kDeleteW, 0.0f))) launcher_binds_delete_n64_gamepad(m, p + 1);
        if (remembered) ImGui::SetItemTooltip("%s", tr("Forget this controller's saved mapping, name and deadzone."));
    }
    ImGui::EndDisabled();
}

// Draws the source combo, the profile buttons, the rename dialogs and the dead zone. The dialogs
// are submitted inside this child and on each frame, because an ImGui popup closes once its code
// stops running.
void source_section(LauncherModel *m, const LauncherTheme &th, int p) {
    // A remembered pad without a name has its name looked up before the section is drawn, so the
    // rename button can start from it. The request repeats each frame while the name stays empty.
    if (profile_is(m, "psx") && m->settings.player_source[p] == kSourceGamepad && m->settings.pad_guid[p][0] &&
        !m->player_pad_name[p][0])
        launcher_binds_hydrate_psx_pad_names(m);
    bordered("cfg_src");
    ImGui::TextColored(theme_vec(th.text), "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    ImGui::AlignTextToFramePadding();
    muted(th, "Input source");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSourceComboW);
    if (ImGui::BeginCombo("##csrc", tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    profile_buttons(m, th, p);
    rename_modal(m, p, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad", s_rename_buf, &s_rename_open,
                 launcher_binds_rename_psx_gamepad);
    rename_modal(m, p, "Rename Controller", "Display name for this controller:", "##snes_rename_pad", s_snes_rename_buf,
                 &s_snes_rename_open, launcher_binds_rename_snes_gamepad);
    // The "##n64" part is not displayed but gives this popup an id of its own, since its visible
    // title equals that of the first dialog.
    rename_modal(m, p, "Rename Gamepad##n64", "Display name for this gamepad:", "##n64_rename_pad", s_n64_rename_buf,
                 &s_n64_rename_open, launcher_binds_rename_n64_gamepad);
    ImGui::AlignTextToFramePadding();
    muted(th, "Deadzone");
    ImGui::SameLine();
    int dz = stored_deadzone(m, p);
    // A stored 70 widens the slider to 0..100, so that drawing it does not cut the value down; 50
    // or less gives the finer 0..50.
    const int top = dz > kDeadzoneNarrowMax ? kDeadzoneWideMax : kDeadzoneNarrowMax;
    ImGui::SetNextItemWidth(kDeadzoneW);
    // AlwaysClamp also holds values typed with Ctrl+click inside the range.
    if (ImGui::SliderInt("##dz", &dz, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp)) launcher_model_set_deadzone(m, p, dz);
    ImGui::EndChild();
}

void pak_section(LauncherModel *m, const LauncherTheme &th, int p) {
    // A player beyond the ports that take a pak gets no section.
    if (p >= launcher_model_pak_ports(m)) return;
    bordered("cfg_pak");
    eyebrow_tracked("CONTROLLER PAK");
    // Gives the picker's widgets ids that differ from player to player.
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
    // Checked against both ends before it indexes kPakKinds, and a kind may have no body to draw.
    const int kind = launcher_model_tpak_enabled(m, p);
    if (kind >= 0 && kind < 2 && kPakKinds[kind].body) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        kPakKinds[kind].body(m, &th, p);
    }
    ImGui::EndChild();
}

// Shown when the host offers a mouse and this player uses the keyboard source. The settings are
// not kept per player: sensitivity, inversion and the three button bindings are read without a
// player index.
void mouse_section(LauncherModel *m, const LauncherTheme &th, int p) {
    if (!m->offers_mouse || m->settings.player_source[p] != kSourceKeyboard) return;
    bordered("cfg_mouse");
    eyebrow_tracked("MOUSE");
    row_label(tr("Sensitivity"), th);
    // The widget edits a copy, and the setter runs on a change, so the model's own operation does
    // the storing.
    float sens = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(kRowControlW);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
    // The checkboxes flip these copies, which are then dropped; the model toggles its own value
    // and the next frame reads it back.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(tr("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
    if (ImGui::Checkbox(tr("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
    // Zero without a profile, which keeps the preview and the loop below from touching a null
    // profile.
    const int inputs = m->profile ? m->profile->pad_button_count : 0;
    for (int row = 0; row < 3; ++row) {
        // The three combos share the id "##mbtn", so the row number has to tell them apart.
        ImGui::PushID(row);
        row_label(tr(kMouseRows[row]), th);
        const int bound = m->settings.mouse_binds[row];
        // A negative binding is unbound. An index past the profile's inputs also previews as
        // "None", though the "None" entry is highlighted for negative values alone.
        const char *preview = bound >= 0 && bound < inputs ? m->profile->pad_buttons[bound].name : "None";
        ImGui::SetNextItemWidth(kRowControlW);
        if (ImGui::BeginCombo("##mbtn", tr(preview))) {
            if (ImGui::Selectable(tr("None"), bound < 0)) launcher_model_set_mouse_bind(m, row, -1);
            for (int i = 0; i < inputs; ++i)
                if (ImGui::Selectable(tr(m->profile->pad_buttons[i].name), bound == i))
                    launcher_model_set_mouse_bind(m, row, i);
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// The first player's pad among the connected ones, or null.
const LauncherPadInfo *first_player_pad(const LauncherModel *m) {
    // The motion section shows the first player's sensor, so another source there means no pad,
    // even with pads connected.
    if (m->settings.player_source[0] != kSourceGamepad) return nullptr;
    const char *guid = m->settings.pad_guid[0];
    const int id = m->player_pad_instance[0];
    for (int i = 0; i < g_pad_count; ++i) {
        // With a live instance, either the instance or the GUID matches, and the first hit in list
        // order wins. The guid[0] test keeps an empty GUID from matching a pad whose GUID is empty
        // too.
        if (id != 0 && (int(g_pads[i].instance) == id || (guid[0] && std::strcmp(g_pads[i].guid, guid) == 0)))
            return &g_pads[i];
        // Without a live instance the remembered GUID is the one remaining key.
        if (id == 0 && guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    }
    return nullptr;
}

// Draws the bar for an output within -kGyroLimit..kGyroLimit; the caller clamps it, or the marker
// would leave the frame.
void gyro_meter(const LauncherTheme &th, float output, bool found) {
    const float w = std::min(ImGui::GetContentRegionAvail().x, kMeterMaxW);
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + kMeterH);
    // Reserves the meter's space in the layout, because draw-list shapes do not move the cursor.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w, kMeterH));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().FrameRounding;
    dl->AddRectFilled(a, b, theme_u32(th.bg_frame), rounding);
    dl->AddRect(a, b, theme_u32(th.border), rounding);
    const float cx = a.x + w / 2;
    // Fractions of the full width from the centre. The output spans half the width each way, so
    // the marks at 0.2 and 0.4 stand for 614.4 and 1228.8.
    for (float f : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float x = cx + w * f;
        const bool centre = f == 0.0f;
        dl->AddLine(ImVec2(x, a.y + 7), ImVec2(x, b.y - 7), theme_u32(centre ? th.text_dim : th.border), centre ? 2.0f : 1.0f);
    }
    // An output of 768 lies a quarter of the width right of centre, 90 pixels on a 360 pixel
    // meter; 1536 lies on the edge.
    const float at = cx + w * (output / kGyroLimit) / 2;
    if (output != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, at), a.y + 9), ImVec2(std::max(cx, at), b.y - 9), theme_u32(th.accent), 3.0f);
    // The marker is drawn even at rest, and its colour tells a working sensor from a missing one.
    dl->AddLine(ImVec2(at, a.y), ImVec2(at, b.y), theme_u32(found ? th.ok : th.warn), 3.0f);
}

void motion_section(LauncherModel *m, const LauncherTheme &th, int p) {
    if (p != 0 || !m->offers_motion) return;
    bordered("cfg_motion");
    eyebrow_tracked("MOTION");
    row_label(tr("Gyro sensitivity"), th);
    float scale = m->settings.motion_scale;
    ImGui::SetNextItemWidth(kRowControlW);
    if (ImGui::SliderFloat("##gyrosens", &scale, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, scale);
    const LauncherPadInfo *pad = first_player_pad(m);
    // Stays zero without a sensor, which rests the meter at its centre.
    float rate = 0.0f;
    if (pad && pad->gyro_valid) {
        rate = pad->gyro_rate;
        ImGui::TextUnformatted(pad->name);
    } else {
        // Tells a pad without a gyro from no matching pad at all.
        muted(th, pad ? "Selected controller has no gyro sensor" : "No gyro controller detected");
    }
    // At 2 rad/s and 1.50x this is 2 * -128 * 1.5 = -384. It reads the model's scale again, not
    // the slider's copy.
    const float output = std::clamp(rate * kGyroScale * m->settings.motion_scale, -kGyroLimit, kGyroLimit);
    gyro_meter(th, output, pad && pad->gyro_valid);
    // The 1536 in the text repeats kGyroLimit, so the two must change together.
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
    // TextColored does not wrap by itself; position 0 wraps at the right edge of the region.
    ImGui::PushTextWrapPos(0.0f);
    muted(th, "A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback.");
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
}

// Looks through the mod provider's features for an enabled one with the camera bit. A missing
// provider or callback, or a feature that cannot be read, counts as no. It runs on each frame for
// the first player, so a switched mod shows or hides the section at once.
bool camera_feature_enabled(const LauncherModel *m) {
    VorlinLauncherCModProvider *mp = m->mod_provider;
    if (!mp || !mp->feature_count || !mp->feature_get) return false;
    const int n = mp->feature_count(mp->user_data);
    for (int i = 0; i < n; ++i) {
        VorlinLauncherCModFeature f{};
        if (mp->feature_get(mp->user_data, i, &f) && f.enabled && (f.extra_int & kCameraFeatureFlag)) return true;
    }
    return false;
}

void camera_section(LauncherModel *m, const LauncherTheme &th, int p) {
    if (p != 0 || !camera_feature_enabled(m)) return;
    // Runs before the table, so that camera_labels is refreshed when the buttons read it.
    launcher_binds_refresh_camera(m);
    bordered("cfg_camera");
    eyebrow_tracked("3D CAMERA");
    muted(th, "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard actions "
              "use the numpad.");
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(tr("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int a = 0; a < LAUNCHER_CAMERA_BINDS; ++a) {
            ImGui::TableNextRow();
            ImGui::PushID(a);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(tr(kActionLabels[a]));
            ImGui::TableSetColumnIndex(1);
            // Kept in a local because the button below may start a capture; testing the model
            // again for the pop could then pop a colour that was not pushed.
            const bool capturing = m->camera_capture && m->camera_target == a;
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_vec(th.accent));
            char id[64];
            // ImGui builds the id from "###cam" on, so the button keeps its identity when its text
            // turns from the key's name into the prompt. The action number pushed above separates
            // the rows.
            std::snprintf(id, sizeof id, "%s###cam", capturing ? "[ press a key... ]" : m->camera_labels[a]);
            // The capture ends outside this view: launcher_shell_route_event stores the next key,
            // and Escape cancels or Backspace unbinds.
            if (ImGui::Button(id, ImVec2(-1.0f, 0.0f))) launcher_model_begin_camera_capture(m, a);
            if (capturing) ImGui::PopStyleColor();
            ImGui::TableSetColumnIndex(2);
            muted(th, kPadDefaults[a]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(tr("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
    if (m->camera_capture)
        ImGui::TextColored(theme_vec(th.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
    ImGui::EndChild();
}

// Takes no player, since the light gun's two switches belong to the model as a whole. As with the
// mouse, the checkbox copies are dropped and the model does the toggling.
void zapper_section(LauncherModel *m, const LauncherTheme &th) {
    if (!m->offers_light_gun) return;
    bordered("cfg_zapper");
    ImGui::TextColored(theme_vec(th.accent), "%s", tr("ZAPPER (LIGHT GUN)"));
    muted(th, "The mouse is the Zapper: move to aim, left-click to fire.");
    bool mouse = m->zapper_mouse != 0, cross = m->zapper_crosshair != 0;
    if (ImGui::Checkbox(tr("Mouse acts as the Zapper"), &mouse)) launcher_model_toggle_zapper_mouse(m);
    if (ImGui::Checkbox(tr("Show crosshair (hides the OS cursor)"), &cross)) launcher_model_toggle_zapper_crosshair(m);
    ImGui::EndChild();
}

// Shown when the host has at least one shortcut. The assist mode changes the heading and the note;
// the table is drawn in its compact form in both cases.
void assist_section(LauncherModel *m, const LauncherTheme &th) {
    if (m->host_shortcut_count < 1) return;
    bordered("cfg_assist_binds");
    eyebrow_tracked(m->assist_mode ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    muted(th, m->assist_mode ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    draw_assist_binds_table(m, th, true);
    // capture_active alone also holds while a pad action is being bound, so the shortcut flag
    // keeps this hint to the section's own captures.
    if (m->capture_active && m->capture_shortcut)
        ImGui::TextColored(theme_vec(th.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
    ImGui::EndChild();
}

}  // namespace

void draw_controller_config_view(LauncherModel *m, const LauncherTheme &th) {
    if (!m) return;
    // Clamped once here, so the sections may index the per-player arrays without testing.
    const int p = std::clamp(m->selected_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    source_section(m, th, p);
    pak_section(m, th, p);
    mouse_section(m, th, p);
    motion_section(m, th, p);
    camera_section(m, th, p);
    // The host's bindings-page switch hides the section when set.
    if (!m->offers_binds_page) {
        // The region is opened here and not in draw_binding_editor, so the EndChild below must
        // stay paired with it.
        bordered("cfg_binds");
        draw_binding_editor(m, th);
        ImGui::EndChild();
    }
    zapper_section(m, th);
    assist_section(m, th);
}

// A null theme draws nothing, as the view takes it by reference; a null model is turned away by
// the view itself.
void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (theme) draw_controller_config_view(m, *theme);
}
