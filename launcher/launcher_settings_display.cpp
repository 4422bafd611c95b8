// The DISPLAY panel: its frame, the compact layout of hosts offering none
// of the main display rows and the full layout of the others, each row
// under its host offer, and the single rows (window scale, fullscreen,
// run-ahead, aspect) that hand their value to the model every frame.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Turns the model's offers into display rows. draw_display_controls asks settings_display_compact
// which layout to run, and draw_compact or draw_full then draws the rows in screen order;
// panel_video_draw puts the same controls in a framed child, sized with the help of
// settings_display_tall. Switches and cycling buttons call the model on a click only, while window
// scale, fullscreen and run-ahead pass their current value on every draw. Offers, settings and
// labels are read from the model each frame, so nothing is stored here.
constexpr float kWideButtonW = 180.0f;   // screen layout, scaling filter (compact), aspect
constexpr float kScreenModelW = 220.0f;
constexpr float kBrowseW = 78.0f;
constexpr float kHdPathGap = 14.0f;

const char *const kT1 = "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
                        "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
// For the compact layout's two-state checkbox; the full layout's combo uses kT6, which adds the
// adaptive mode.
const char *const kT2 = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
                        "display latency, may tear.\n\nThe runtime still paces frames to the console's own rate "
                        "either way, so Off does not run the game fast.";
const char *const kT3 = "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                        "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char *const kT4 = "Interpolates textures with perspective, which stops large floors and walls from warping as the "
                        "camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, "
                        "so 2D art and menus are left alone.";
const char *const kT5 = "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
                        "pitch; cleanest when the\nwindow is at least twice the console's line count tall.";
const char *const kT6 = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
                        "display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops "
                        "below the refresh rate.\n\nThe runtime still paces frames to the console's own rate either "
                        "way, so Off does not run the game fast.";
const char *const kT7 = "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
                        "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it "
                        "off frees that immediately.";
const char *const kT8 = "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
                        "machine state.\nTakes effect on the next launch.";
const char *const kT9 = "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this "
                        "is sparser.\nTakes effect on the next launch.";
const char *const kRunAheadTip = "Emulate ahead and show a frame from the future, so\nthe game's own input lag is "
                                 "hidden. Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal "
                                 "only: the runtime turns it off during netplay,\nwhere a peer's input cannot be "
                                 "predicted.";
const char *const kResolutionTip = "Renders the game at this height, not an upscale.\nCost grows with the square of the "
                                   "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                                   "starts.\nNetplay: your view only; other players are unaffected.";
// Shown by row_fmv_filter in place of a choice while antialiasing is offered but set to 0.
const char *const kFmvHardTip = "Antialiasing is off, so video is presented with hard pixels.";

// The host's display offers as the rows name them.
bool offers_window_size(const LauncherModel *m) { return m->offers_window_sizes != 0; }
// Opens the "Supersampling" row, and only when launcher_model_internal_resolution_offered says no;
// that call, not this field, decides on the "Internal resolution" row.
bool offers_supersampling(const LauncherModel *m) { return m->offers_internal_resolution != 0; }
// Reads offers_screen_layout, yet governs antialiasing; the "Screen layout" row depends on
// display_layout_count instead.
bool offers_antialiasing(const LauncherModel *m) { return m->offers_screen_layout != 0; }
// Takes effect only on hosts without a scaling filter, whose row comes first in draw_full.
bool offers_texture_filter(const LauncherModel *m) { return m->offers_display_toggle != 0; }
bool offers_screen_model(const LauncherModel *m) { return m->offers_display_choice != 0; }
// Not enough by itself: draw_full also wants a renderer_choice other than 0 before it shows the
// interpolation rows.
bool offers_frame_interp(const LauncherModel *m) { return m->offers_refresh_target != 0; }
bool offers_skip_fmv(const LauncherModel *m) { return m->video_flag_b != 0; }
bool offers_perspective(const LauncherModel *m) { return m->screen_layout_flag_b != 0; }
// The renderer's row: offered by the model, or a host that lists its
// renderers by label only (this system's host) with the offer set.
bool offers_renderer_row(const LauncherModel *m) {
    return launcher_model_renderer_offered(m) || (m->offers_renderer && m->renderer_labels && m->renderer_count > 0);
}
bool offers_aspect_row(const LauncherModel *m) {
    // Either a non-empty label list or a non-zero mask is enough to show the row.
    return (m->aspect_labels && m->aspect_label_count > 0) || m->aspect_mask != 0;
}

const char *tr(const char *text) { return launcher_i18n_text(text); }

// A row's button (150 x 30 unless sized), under the row's id when given.
bool row_button(const char *id, const char *text, float w = kSettingsControlW) {
    // Without an id the button is known by its visible text, so two buttons in one window showing
    // the same text would share an ImGui id.
    if (id) ImGui::PushID(id);
    const bool pressed = ImGui::Button(text, ImVec2(w, kSettingsButtonH));
    if (id) ImGui::PopID();
    return pressed;
}

// A right-aligned checkbox as wide as the frame height.
bool row_checkbox(const char *label, const char *id, bool on, const LauncherTheme &theme) {
    row_label_right(label, theme, ImGui::GetFrameHeight());
    // A throwaway copy: the result says only that the box was clicked, and the caller has to
    // toggle the model. Until then the box keeps showing on.
    bool v = on;
    return ImGui::Checkbox(id, &v);
}

// The combo of a choice table: the preview and each row selected by
// equality; the chosen value, or the stored one.
int choice_combo(const char *id, const SettingsChoice *rows, int count, int stored, const char *preview) {
    // Starts as the stored value, so a closed list, or an open one without a click, returns it
    // unchanged, even if it isn't in the table.
    int value = stored;
    ImGui::SetNextItemWidth(kSettingsControlW);
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; ++i) {
            // Compares with stored, not value, so after a click the old row stays marked for the
            // rest of this frame.
            const bool selected = rows[i].value == stored;
            if (ImGui::Selectable(tr(rows[i].label), selected)) value = rows[i].value;
            ui_probe_mark_selected(selected);
        }
        ImGui::EndCombo();
    }
    return value;
}

const char *preview_of(const SettingsChoice *rows, int count, int stored) {
    for (int i = 0; i < count; ++i)
        if (rows[i].value == stored) return tr(rows[i].label);
    // A stored value missing from the table gives a blank preview, while choice_combo still
    // returns that value untouched.
    return "";
}

// A muted text aligned with the framed controls' baseline.
void muted_text(const LauncherTheme &theme, const char *text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(theme.text_dim), "%s", text);
}

void row_hdpack_compact(LauncherModel *m, const LauncherTheme &theme) {
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, kHdPathGap);
    const char *path = m->settings.hdpack_dir[0] ? m->settings.hdpack_dir : "(not set)";
    char shown[LAUNCHER_PATH_BYTES];
    // Elides from the left, so the end of the path stays readable. With 400 left and a gap of 8,
    // the path gets 400 - 78 - 8 = 314; it never gets less than 50.
    elide_left(path, std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseW - theme.space[1]), shown,
               sizeof shown);
    muted_text(theme, shown);
    ImGui::SameLine(0.0f, 0.0f);
    // Moves Browse by the width still free so that it ends at the right edge; the max keeps it
    // from sliding back over the path.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - kBrowseW));
    if (ImGui::Button(tr("Browse"), ImVec2(kBrowseW, kSettingsButtonH)))
        ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char *picked) {
            if (picked) launcher_model_set_hdpack_dir(m, picked);
        });
}

// The text after the last slash or backslash that is not the path's
// final character.
const char *last_component(const char *path) {
    const size_t n = std::strlen(path);
    const char *out = path;
    // Stopping before the final character keeps a trailing separator from giving an empty name:
    // "/packs/hd/" gives "hd/". Writing i + 1 < n rather than i < n - 1 also keeps an empty path
    // from wrapping the unsigned length.
    for (size_t i = 0; i + 1 < n; ++i)
        if (path[i] == '/' || path[i] == '\\') out = path + i + 1;
    return out;
}

void row_hdpack_full(LauncherModel *m, const LauncherTheme &theme) {
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, kHdPathGap);
    const char *path = m->settings.hdpack_dir;
    char shown[LAUNCHER_PATH_BYTES];
    // Unlike the compact row there is no Browse button, so the name may use all the width left;
    // the tooltip below carries the full path.
    elide_left(path[0] ? last_component(path) : "(none selected)", ImGui::GetContentRegionAvail().x, shown,
               sizeof shown);
    muted_text(theme, shown);
    if (path[0]) settings_tooltip_now(path);
}

void row_screen_layout(LauncherModel *m, const LauncherTheme &theme) {
    // Hidden here rather than by the callers, so both layouts can call it without a check.
    if (m->display_layout_count <= 0) return;
    row_label_right("Screen layout", theme, kWideButtonW);
    if (row_button("screen_layout", tr(launcher_model_display_layout_label(m)), kWideButtonW))
        launcher_model_cycle_display_layout(m);
}

void row_renderer(LauncherModel *m, const LauncherTheme &theme) {
    row_label_right("Renderer", theme, kSettingsControlW);
    ImGui::SetNextItemWidth(kSettingsControlW);
    if (ImGui::BeginCombo("##renderer", tr(launcher_model_renderer_label(m)))) {
        const int count = launcher_model_renderer_count(m);
        for (int i = 0; i < count; ++i) {
            const char *label = launcher_model_renderer_label_at(m, i);
            // Skips entries without a label but keeps i as the model's own index, so the call
            // below still picks the right renderer when an earlier entry was skipped.
            if (!label || !label[0]) continue;
            const bool selected = i == m->settings.renderer_choice;
            if (ImGui::Selectable(tr(label), selected)) launcher_model_set_renderer(m, i);
            ui_probe_mark_selected(selected);
        }
        ImGui::EndCombo();
    }
    // Refers to the last item, which is the combo itself after EndCombo; drawing the note first
    // would move the tooltip onto the note.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("%s", tr(launcher_model_renderer_label(m)));
    const char *note = launcher_model_renderer_note(m);
    if (note && note[0]) muted_text(theme, tr(note));
}

void row_internal_resolution(LauncherModel *m, const LauncherTheme &theme) {
    row_label_right("Internal resolution", theme, kSettingsControlW);
    ImGui::SetNextItemWidth(kSettingsControlW);
    if (ImGui::BeginCombo("##internal_resolution", tr(launcher_model_internal_resolution_label(m)))) {
        const int count = launcher_model_internal_resolution_count(m);
        // Read once before the loop, so a click doesn't move the highlight to another row in the
        // middle of the list.
        const int current = launcher_model_internal_resolution_index(m);
        for (int i = 0; i < count; ++i) {
            const char *label = launcher_model_internal_resolution_label_at(m, i);
            // An entry without a label is left out, but the later ones keep their index for the
            // set call.
            if (!label || !label[0]) continue;
            if (ImGui::Selectable(tr(label), i == current)) launcher_model_set_internal_resolution(m, i);
            ui_probe_mark_selected(i == current);
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", tr(kResolutionTip));
    const char *note = launcher_model_internal_resolution_note(m);
    if (note && note[0]) {
        // The note wraps at the panel's width here, where the renderer's note is drawn by
        // muted_text on a single line.
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(theme.text_dim));
        ImGui::TextWrapped("%s", tr(note));
        ImGui::PopStyleColor();
    }
}

void row_fmv_filter(LauncherModel *m, const LauncherTheme &theme) {
    row_label_right("FMV filtering", theme, kSettingsControlW);
    ImGui::PushID("fmv_filter");
    // With antialiasing at 0 the filter choice has no effect, so a disabled "Nearest" stands in
    // and the stored filter isn't touched. Hosts that don't offer antialiasing skip this case,
    // whatever the setting holds.
    if (offers_antialiasing(m) && m->settings.antialiasing == 0) {
        ImGui::BeginDisabled();
        ImGui::Button(tr("Nearest"), ImVec2(kSettingsControlW, kSettingsButtonH));
        ImGui::EndDisabled();
        settings_tooltip(kFmvHardTip);
    } else if (ImGui::Button(tr(launcher_model_fmv_filter_label(m)), ImVec2(kSettingsControlW, kSettingsButtonH))) {
        launcher_model_cycle_fmv_filter(m);
    }
    ImGui::PopID();
}

void row_scanlines(LauncherModel *m, const LauncherTheme &theme) {
    row_label("Scanlines", theme);
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    settings_tooltip(kT5);
    // Looks at the model again instead of on, so the strength row depends on what the toggle
    // really stored.
    if (!m->settings.scanlines) return;
    row_label("Scanline strength", theme);
    ImGui::PushID("scanline_strength");
    // The slider edits this copy, and the model hears of it only when SliderInt reports a change.
    // Dragging covers 1 to 100; the doubled percent sign in the format prints one, as in "40%".
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(kSettingsControlW);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
        launcher_model_set_scanline_strength_pct(m, pct);
    ImGui::PopID();
}

void row_vsync_combo(LauncherModel *m, const LauncherTheme &theme) {
    row_label_right("VSync", theme, kSettingsControlW);
    const int chosen = choice_combo("##vsync_mode", kVsync, 3, m->settings.VSync, tr(launcher_model_vsync_label(m)));
    settings_tooltip(kT6);
    // Calls the model only for a real change, unlike the window scale row, which passes its value
    // on every draw.
    if (chosen != m->settings.VSync) launcher_model_set_vsync(m, chosen);
}

void row_rewind(LauncherModel *m, const LauncherTheme &theme) {
    if (row_checkbox("Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0, theme))
        launcher_model_toggle_rewind_enabled(m);
    settings_tooltip(kT7);
    // Taken after the toggle, so the two rows below follow the state the model now holds. They
    // stay visible but disabled while rewind is off, and their stored values aren't changed.
    const bool off = !m->settings.rewind_enabled;
    row_label_right("Rewind buffer", theme, kSettingsControlW);
    ImGui::BeginDisabled(off);
    if (row_button(nullptr, tr(launcher_model_rewind_depth_label(m)))) launcher_model_cycle_rewind_depth(m);
    ImGui::EndDisabled();
    settings_tooltip(kT8);
    row_label_right("Rewind interval", theme, kSettingsControlW);
    ImGui::BeginDisabled(off);
    if (row_button(nullptr, tr(launcher_model_rewind_interval_label(m)))) launcher_model_cycle_rewind_interval(m);
    ImGui::EndDisabled();
    settings_tooltip(kT9);
}

void draw_compact(LauncherModel *m, const LauncherTheme &theme) {
    row_window_scale(m, &theme);
    row_fullscreen(m, &theme);
    row_screen_layout(m, theme);
    draw_aspect_row(m, &theme);
    // The offer must be tested first: row_checkbox draws the row as a side effect, and
    // short-circuiting is what keeps it off the screen when it isn't offered.
    if (m->offers_integer_scale &&
        row_checkbox("Integer scaling", "##intscale", m->settings.integer_scale != 0, theme))
        launcher_model_toggle_integer_scale(m);
    // The scaling filter replaces the plain "Linear filtering" box, so exactly one of the two rows
    // is drawn.
    if (m->offers_scaling_filter) {
        row_label_right("Scaling filter", theme, kWideButtonW);
        if (row_button(nullptr, tr(launcher_model_scaling_filter_label(m)), kWideButtonW))
            launcher_model_cycle_scaling_filter(m);
    } else if (row_checkbox("Linear filtering", "##filter", m->settings.LinearFiltering != 0, theme)) {
        launcher_model_toggle_filter(m);
    }
    if (m->offers_bg_smoothing &&
        row_checkbox("Affine background smoothing", "##affine_filter", m->settings.bg_smoothing != 0, theme))
        launcher_model_toggle_affine_filter(m);
    if (m->offers_frame_blend) {
        if (row_checkbox("Frame blending", "##frame_blend", m->settings.FrameBlend != 0, theme))
            launcher_model_toggle_frame_blend(m);
        settings_tooltip(kT1);
    }
    if (m->offers_run_ahead) row_run_ahead(m, &theme);
    if (m->offers_vsync) {
        // Only the value 2 counts as off; 0 and 1 both show the box ticked.
        if (row_checkbox("VSync", "##vsync", m->settings.VSync != 2, theme)) launcher_model_toggle_vsync(m);
        settings_tooltip(kT2);
    }
    draw_shader_row(m, &theme);  // drawn only while the host offers shaders
    if (m->offers_hd_pack) row_hdpack_compact(m, theme);
}

void draw_full(LauncherModel *m, const LauncherTheme &theme) {
    // The window size button takes the place of the scale combo, so a host with window sizes never
    // runs row_window_scale from here, nor its write on every draw.
    if (offers_window_size(m)) {
        row_label_right("Window size", theme, kSettingsControlW);
        if (row_button(nullptr, tr(launcher_model_window_size_label(m)))) launcher_model_cycle_window_size(m);
    } else {
        row_window_scale(m, &theme);
    }
    if (m->offers_integer_scale &&
        row_checkbox("Integer scaling", "##intscale", m->settings.integer_scale != 0, theme))
        launcher_model_toggle_integer_scale(m);
    if (offers_renderer_row(m)) row_renderer(m, theme);
    // Internal resolution wins over supersampling: a host offering both shows only the first.
    if (launcher_model_internal_resolution_offered(m)) {
        row_internal_resolution(m, theme);
    } else if (offers_supersampling(m)) {
        row_label_right("Supersampling", theme, kSettingsControlW);
        if (row_button("supersampling", tr(launcher_model_supersampling_label(m))))
            launcher_model_cycle_supersampling(m);
        settings_tooltip(kT3);
    }
    row_fullscreen(m, &theme);
    row_screen_layout(m, theme);
    draw_aspect_row(m, &theme);
    // One filter row in all, by precedence: scaling filter, then texture filter, then the plain
    // "Linear filtering" box, which needs no offer.
    if (m->offers_scaling_filter) {
        row_label_right("Scaling filter", theme, kSettingsControlW);
        if (row_button(nullptr, tr(launcher_model_scaling_filter_label(m)))) launcher_model_cycle_scaling_filter(m);
    } else if (offers_texture_filter(m)) {
        row_label_right("Texture filtering", theme, kSettingsControlW);
        if (row_button(nullptr, tr(launcher_model_texture_filter_label(m)))) launcher_model_toggle_texture_filter(m);
    } else if (row_checkbox("Linear filtering", "##filter", m->settings.LinearFiltering != 0, theme)) {
        launcher_model_toggle_filter(m);
    }
    if (m->offers_frame_blend) {
        if (row_checkbox("Frame blending", "##frame_blend", m->settings.FrameBlend != 0, theme))
            launcher_model_toggle_frame_blend(m);
        settings_tooltip(kT1);
    }
    if (offers_antialiasing(m)) {
        row_label_right("Antialiasing", theme, kSettingsControlW);
        if (row_button("antialiasing", tr(launcher_model_aa_label(m)))) launcher_model_cycle_aa(m);
    }
    if (m->offers_fmv_filter) row_fmv_filter(m, theme);
    if (m->offers_bg_smoothing &&
        row_checkbox("Affine background smoothing", "##affine_filter", m->settings.bg_smoothing != 0, theme))
        launcher_model_toggle_affine_filter(m);
    draw_shader_row(m, &theme);  // drawn only while the host offers shaders
    if (offers_perspective(m)) {
        if (row_checkbox("Perspective textures", "##persptex", m->settings.perspective_texturing != 0, theme))
            launcher_model_toggle_perspective_texturing(m);
        settings_tooltip_now(kT4);
    }
    if (offers_screen_model(m)) {
        row_label_right("Screen model", theme, kScreenModelW);
        if (row_button(nullptr, tr(launcher_model_screen_kind_label(m)), kScreenModelW))
            launcher_model_cycle_screen_kind(m);
    }
    if (m->offers_scanlines) row_scanlines(m, theme);
    // Renderer choice 0 hides both interpolation rows even with the offer set. The stored
    // frame_interp is left alone, so it applies to the rows again once another renderer is chosen.
    const bool interp_shown = offers_frame_interp(m) && m->settings.renderer_choice != 0;
    if (interp_shown && row_checkbox("Frame interpolation", "##fi", m->settings.frame_interp != 0, theme))
        launcher_model_toggle_frame_interp(m);
    // Read from the model after the checkbox above had its chance to toggle it, so the target row
    // follows the stored state.
    if (interp_shown && m->settings.frame_interp) {
        row_label_right("Presentation target", theme, kSettingsControlW);
        if (row_button(nullptr, tr(launcher_model_interp_fps_label(m)))) launcher_model_cycle_interp_fps(m);
    }
    // Here VSync is a list of three modes; the compact layout shows the same setting as an on/off
    // box.
    if (m->offers_vsync) row_vsync_combo(m, theme);
    if (offers_skip_fmv(m) && row_checkbox("Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0, theme))
        launcher_model_toggle_skip_fmv(m);
    if (m->offers_rewind) row_rewind(m, theme);
    if (m->offers_run_ahead) row_run_ahead(m, &theme);
    if (m->offers_hd_pack) row_hdpack_full(m, theme);
}

}  // namespace

bool settings_display_compact(const LauncherModel *m) {
    // No model counts as compact, while settings_display_tall answers false for the same input, so
    // a null model is both compact and not tall.
    if (!m) return true;
    // A single one of these offers switches the whole panel: a host with rewind alone gets
    // draw_full. When adding a row to draw_full only, add its offer here too, or a host with
    // nothing else to offer stays compact and never shows it.
    return !(offers_window_size(m) || offers_renderer_row(m) || offers_supersampling(m) ||
             offers_antialiasing(m) || offers_texture_filter(m) || offers_screen_model(m) || m->offers_scanlines ||
             m->offers_fmv_filter || offers_frame_interp(m) || offers_skip_fmv(m) || offers_perspective(m) ||
             m->offers_rewind);
}

bool settings_display_tall(const LauncherModel *m) {
    if (!m) return false;
    // Every full layout is tall; a compact one becomes tall with any of the optional rows named
    // here. The window scale, fullscreen and filtering rows don't count, as compact panels have
    // them anyway.
    return !settings_display_compact(m) || m->offers_vsync || m->offers_integer_scale || m->offers_hd_pack ||
           m->offers_scaling_filter || m->offers_bg_smoothing || m->offers_frame_blend || m->offers_run_ahead ||
           m->offers_shader || offers_aspect_row(m) || m->display_layout_count > 0;
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    // Tall panels, and all panels in the one-column page, ask settings_panel_begin for the fit
    // variant.
    const bool fit = settings_display_tall(m) || !g_settings_two_col;
    const bool visible = settings_panel_begin("disp", fit);
    if (visible) draw_display_controls(m, theme);
    // Closes the child even when the controls were skipped, as ImGui needs an EndChild for each
    // BeginChild.
    ImGui::EndChild();
}

void draw_display_controls(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    eyebrow_tracked("DISPLAY");
    if (settings_display_compact(m)) draw_compact(m, *theme);
    else draw_full(m, *theme);
}

void row_window_scale(LauncherModel *m, const LauncherTheme *theme) {
    row_label_right("Window scale", *theme, kSettingsControlW);
    const int stored = m->settings.WindowScale;
    // 0 and negative values read as "1x", just like 1; larger ones are looked up in the table and
    // show blank if they aren't in it.
    const char *preview = stored <= 1 ? tr("1x") : preview_of(kScaleChoices, 6, stored);
    // Passing 1 for a stored 0 marks the first scale as selected and also makes 1 the value handed
    // to the model below, click or no click. A stored 3 simply comes back as 3.
    const int chosen = choice_combo("##window_scale", kScaleChoices, 6, stored <= 0 ? 1 : stored, preview);
    launcher_model_set_scale(m, chosen);
}

void row_fullscreen(LauncherModel *m, const LauncherTheme *theme) {
    row_label_right("Fullscreen", *theme, kSettingsControlW);
    const int stored = m->settings.Fullscreen;
    const int chosen =
        choice_combo("##fullscreen", kFullscreenChoices, 3, stored, preview_of(kFullscreenChoices, 3, stored));
    // Runs without a click too, so the setter has to cope with receiving the value it already
    // holds. A stored value outside the three choices is passed on as it is.
    launcher_model_set_fullscreen(m, chosen);
}

void row_run_ahead(LauncherModel *m, const LauncherTheme *theme) {
    row_label_right("Run-ahead", *theme, kSettingsControlW);
    const int stored = m->settings.RunAhead;
    const int chosen =
        choice_combo("##run_ahead", kRunAheadChoices, 5, stored, preview_of(kRunAheadChoices, 5, stored));
    // Placed between the combo and the model call so that the tip belongs to the combo, the last
    // item drawn.
    settings_tooltip(kRunAheadTip);
    launcher_model_set_run_ahead(m, chosen);
}

void draw_aspect_row(LauncherModel *m, const LauncherTheme *theme) {
    if (!offers_aspect_row(m)) return;
    const float gap = 8.0f;
    float w = kWideButtonW;
    // row_label_right needs the width of everything right of the label, so the marker is counted
    // in advance: a word 90 wide makes 180 + 8 + 90 = 278. The word and gap must match those drawn
    // below.
    if (m->offers_experimental) w += ImGui::CalcTextSize("EXPERIMENTAL").x + gap;
    // Must be null or point to a zero-terminated string; null and empty both fall back to "Aspect
    // ratio".
    const char *label = static_cast<const char *>(m->aspect_row_text);
    row_label_right(label && label[0] ? label : "Aspect ratio", *theme, w);
    // Gives the button an id scope of its own, because its text is the current aspect and could
    // equal another button's text.
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(kWideButtonW, kSettingsButtonH)))
        launcher_model_cycle_aspect(m);
    if (m->offers_experimental) {
        ImGui::SameLine(0.0f, gap);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_vec(theme->warn), "%s", "EXPERIMENTAL");
    }
    // Follows the same rule as the label text, except that null or empty means no tooltip at all.
    const char *tip = static_cast<const char *>(m->aspect_row_text2);
    if (tip && tip[0]) settings_tooltip(tip);
    ImGui::PopID();
}
