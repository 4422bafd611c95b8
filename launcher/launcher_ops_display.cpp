// The display and renderer rows of the settings pages (see launcher_ops.h):
// window scale and size, scaling filters, view mode and aspect, display
// layout, renderer choice, supersampling and internal resolution,
// antialiasing, texture and FMV filtering, shader preset, geometry
// correction, screen kind, scanlines, frame interpolation, frame blending
// and run-ahead.
#include "launcher/launcher_ops.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_files.h"

namespace {

// Changes the display choices in m->settings one step or value at a time and builds the text their
// rows show. Names can come from the host or the profile, with built-in ones where neither
// supplies them, so a stepper and its label have to choose the same source. Stored values may lie
// outside the current list, and the code clamps them, restarts the cycle or shows a fallback. Some
// settings are changed together because they exclude or imply one another, such as the two scaling
// filter flags or a shader and its renderer. Labels with numbers use static buffers that the next
// call overwrites.
constexpr const char *kLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
constexpr const char *kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
// The 0 entry means the display's own refresh rate, as launcher_model_interp_fps_label shows it.
constexpr int kInterpFpsTable[6] = {0, 90, 120, 144, 165, 240};
constexpr int kWindowWidths[4] = {960, 1280, 1600, 1920};
constexpr int kMaxScale = 6;
constexpr int kAspectWide = 1, kAspectUltrawide = 2;  // aspect_mask bits 1 and 2

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int flip(int v) { return v ? 0 : 1; }
const char *text_or_empty(const char *s) { return s ? s : ""; }

template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

// (min(current, n - 1) + 1) mod n; a negative current gives 1 mod n.
int next_of(int current, int n) {
    // With n = 3, 0 gives 1, 2 gives 0, a stale 7 counts as 2 and gives 0, and -4 gives 1. With n
    // = 1 the result is 0. n must be positive, or the remainder divides by zero.
    if (current < 0) return 1 % n;
    return ((current < n - 1 ? current : n - 1) + 1) % n;
}

// A list without a positive count is treated as absent, which also keeps the clamps to count - 1
// valid.
bool has_aspect_labels(const LauncherModel *m) { return m->aspect_labels && m->aspect_label_count > 0; }
// Tests the pointer alone, so a host that passes ids with a count of 0 has no renderers and does
// not fall back to the built-in pair.
bool has_ids(const LauncherModel *m) { return m->renderer_ids != nullptr; }
bool labels_only(const LauncherModel *m) { return !m->renderer_ids && m->renderer_labels; }

// The profile's screen kinds, or the built-in four.
int screen_kind_count(const LauncherModel *m, const char *const **names) {
    // Names and count are chosen together, so an index below the returned count is valid for the
    // returned names. The count is at least 1.
    const LauncherSystemProfile *p = m->profile;
    if (p && p->screen_kinds && p->screen_kind_count > 0) {
        *names = p->screen_kinds;
        return p->screen_kind_count;
    }
    *names = kScreenKindNames;
    return 4;
}

// The adaptive view as the view-mode row's next step: on when offered,
// else back to the first aspect.
void adaptive_or_first(LauncherModel *m) {
    // DisplayAspect is left as it was while the adaptive view is on; the steps over names and over
    // the mask reset it to 0 when they leave that view.
    if (m->offers_adaptive_view) m->settings.adaptive_view = 1;
    else m->settings.DisplayAspect = 0;
}

// The view-mode row over the host's aspect names.
void view_mode_step_labels(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    // With three names and the adaptive view offered, the row runs 0, 1, 2, Adaptive and back to
    // 0. Without the adaptive view, 2 goes straight to 0.
    if (s.adaptive_view && m->offers_adaptive_view) {
        s.adaptive_view = 0;
        s.DisplayAspect = 0;
        return;
    }
    const long next = long(s.DisplayAspect) + 1;
    // A stored value below -1 also takes this branch, so a negative index is never stored by the
    // step.
    if (next >= m->aspect_label_count || next < 0) adaptive_or_first(m);
    else s.DisplayAspect = int(next);
}

// The view-mode row without names or mask: Native, "16:9 fixed", Adaptive.
void view_mode_step_plain(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    if (s.adaptive_view) {
        if (m->offers_adaptive_view) {
            s.adaptive_view = 0;
            s.widescreen = 0;
        } else {
            // The adaptive flag is set but not offered, so the label ignores it and the step moves
            // between Native and 16:9 as if it were off.
            s.widescreen = m->offers_view_mode ? flip(s.widescreen) : 0;
        }
        return;
    }
    // The full round is Native, 16:9, Adaptive, Native. When 16:9 is not offered, Native goes
    // directly to Adaptive.
    if (!s.widescreen && m->offers_view_mode) {
        s.widescreen = 1;
    } else if (m->offers_adaptive_view) {
        s.adaptive_view = 1;
        s.widescreen = 0;
    } else {
        s.widescreen = 0;
    }
}

// The view-mode row over the built-in aspects the mask offers.
void view_mode_step_mask(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    const int mask = m->aspect_mask;
    if (s.adaptive_view && m->offers_adaptive_view) {
        s.adaptive_view = 0;
        s.DisplayAspect = 0;
        return;
    }
    // Aspects missing from the mask are skipped. A mask of 6 has both wide aspects and runs 0, 1,
    // 2 and then Adaptive or 0; a mask of 4 has only the ultrawide one and goes from 0 to 2.
    switch (s.DisplayAspect) {
    case -1: s.DisplayAspect = 0; break;
    case 0:
        if (mask & (1 << kAspectWide)) s.DisplayAspect = 1;
        else if (mask & (1 << kAspectUltrawide)) s.DisplayAspect = 2;
        else adaptive_or_first(m);
        break;
    case 1:
        if (mask & (1 << kAspectUltrawide)) s.DisplayAspect = 2;
        else adaptive_or_first(m);
        break;
    case 2: adaptive_or_first(m); break;
    default: s.DisplayAspect = 0; break;
    }
}

}  // namespace

extern "C" {

// ---- window, scaling and view mode ----------------------------------------------------------

void launcher_model_cycle_scale(LauncherModel *m) {
    if (!m) return;
    int &scale = m->settings.WindowScale;
    // Runs 1 to 6 and back to 1. The upper limit is tested first, so scale + 1 cannot overflow,
    // and a negative scale restarts at 1.
    scale = scale >= kMaxScale || scale + 1 <= 0 ? 1 : scale + 1;
}

void launcher_model_set_scale(LauncherModel *m, int scale) {
    if (m) m->settings.WindowScale = clamp_int(scale, 1, kMaxScale);
}

const char *launcher_model_scale_label(const LauncherModel *m) {
    static char s_text[8];
    if (!m) return "";
    // The cap is there for the buffer: "999999x" and its terminator fill the 8 bytes exactly. A
    // stored scale above kMaxScale is shown as it is.
    std::snprintf(s_text, sizeof s_text, "%dx", clamp_int(m->settings.WindowScale, 1, 999999));
    return s_text;
}

void launcher_model_toggle_filter(LauncherModel *m) {
    if (!m) return;
    VorlinLauncherCSettings &s = m->settings;
    s.LinearFiltering = flip(s.LinearFiltering);
    // The label gives alt_filter priority, so it must be cleared for the linear filter to show as
    // selected.
    if (s.LinearFiltering && m->offers_scaling_filter) s.alt_filter = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel *m) {
    if (!m || !m->offers_scaling_filter) return;
    VorlinLauncherCSettings &s = m->settings;
    if (s.alt_filter) {  // sharp fractional -> nearest
        s.alt_filter = 0;
        s.LinearFiltering = 0;
    } else if (s.LinearFiltering) {  // linear -> sharp fractional
        s.alt_filter = 1;
        s.LinearFiltering = 0;
    } else {  // nearest -> linear
        s.LinearFiltering = 1;
    }
}

const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
    if (!m) return "Nearest";
    // Tested first, because alt_filter overrides LinearFiltering when both are set.
    if (m->settings.alt_filter) return "Sharp fractional";
    return m->settings.LinearFiltering ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel *m) {
    if (m && m->offers_bg_smoothing) m->settings.bg_smoothing = flip(m->settings.bg_smoothing);
}

void launcher_model_toggle_frame_blend(LauncherModel *m) {
    if (m && m->offers_frame_blend) m->settings.FrameBlend = flip(m->settings.FrameBlend);
}

void launcher_model_set_run_ahead(LauncherModel *m, int frames) {
    if (m && m->offers_run_ahead) m->settings.RunAhead = clamp_int(frames, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel *m) {
    if (m && m->offers_view_mode) m->settings.widescreen = flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel *m) {
    if (m && m->offers_adaptive_view) m->settings.adaptive_view = flip(m->settings.adaptive_view);
}

void launcher_model_cycle_view_mode(LauncherModel *m) {
    if (!m) return;
    // The host's names come before the mask, and the mask before the plain pair.
    // launcher_model_view_mode_label tests in the same order; a change to one needs the same
    // change in the other.
    if (has_aspect_labels(m)) view_mode_step_labels(m);
    else if (m->aspect_mask) view_mode_step_mask(m);
    else view_mode_step_plain(m);
}

const char *launcher_model_view_mode_label(const LauncherModel *m) {
    if (!m) return "Native";
    const VorlinLauncherCSettings &s = m->settings;
    // The stored flag counts only where the view is offered, so a setting carried over from
    // elsewhere does not show "Adaptive".
    if (m->offers_adaptive_view && s.adaptive_view) return "Adaptive";
    if (has_aspect_labels(m))
        return text_or_empty(m->aspect_labels[clamp_int(s.DisplayAspect, 0, m->aspect_label_count - 1)]);
    if (m->aspect_mask) return kLabels[clamp_int(s.DisplayAspect, 0, 2)];
    return s.widescreen ? "16:9 fixed" : "Native";
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
    if (!m || !m->display_layouts || m->display_layout_count <= 0) return;
    m->settings.display_layout = next_of(m->settings.display_layout, m->display_layout_count);
}

const char *launcher_model_display_layout_label(const LauncherModel *m) {
    if (!m) return "";
    if (!m->display_layouts || m->display_layout_count <= 0) return "Default";
    // Clamped for display only; a stale index shows the nearest layout while the setting itself
    // stays unchanged.
    return text_or_empty(m->display_layouts[clamp_int(m->settings.display_layout, 0, m->display_layout_count - 1)]);
}

void launcher_model_ws_cells_delta(LauncherModel *m, int delta) {
    if (!m || !m->profile || !m->profile->ws_cells) return;
    // 0 stands for the default of 8 cells, so the first step up from 0 stores 9 and the first step
    // down stores 7. The result stays within 1 to 16 and never returns to 0.
    const long cells = m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
    const long next = cells + delta;
    m->settings.ws_cells = next < 1 ? 1 : next > 16 ? 16 : int(next);
}

const char *launcher_model_ws_cells_label(const LauncherModel *m) {
    static char s_text[16];
    if (!m) return "";
    const int cells = m->settings.ws_cells == 0 ? 8 : clamp_int(m->settings.ws_cells, 1, 16);
    std::snprintf(s_text, sizeof s_text, "%d cells", cells);
    return s_text;
}

int launcher_model_aspect_offered(const LauncherModel *m, int choice) {
    if (!m) return 0;
    switch (choice) {
    // The first aspect needs no mask bit.
    case 0: return 1;
    case 1: return (m->aspect_mask >> kAspectWide) & 1;
    case 2: return (m->aspect_mask >> kAspectUltrawide) & 1;
    default: return 0;
    }
}

void launcher_model_cycle_aspect(LauncherModel *m) {
    if (!m) return;
    VorlinLauncherCSettings &s = m->settings;
    // A windowed game can still change its aspect while the adaptive view is on.
    if (m->offers_adaptive_view && s.adaptive_view && s.Fullscreen) return;  // the adaptive view owns it
    if (has_aspect_labels(m)) {
        s.DisplayAspect = next_of(s.DisplayAspect, m->aspect_label_count);
        return;
    }
    const int mask = m->aspect_mask;
    if (!mask) return;
    int step = (clamp_int(s.DisplayAspect, 0, 2) + 1) % 3;
    // With only the ultrawide bit set, 0 first steps to 1, which is not offered, and so lands on
    // 2. With only the wide bit set, 1 steps to 2 and so lands on 0.
    if (step == 1 && !(mask & (1 << kAspectWide))) step = (mask & (1 << kAspectUltrawide)) ? 2 : 0;
    else if (step == 2 && !(mask & (1 << kAspectUltrawide))) step = 0;
    s.DisplayAspect = step;
}

const char *launcher_model_aspect_label(const LauncherModel *m) {
    if (!m) return "";
    if (has_aspect_labels(m))
        return text_or_empty(m->aspect_labels[clamp_int(m->settings.DisplayAspect, 0, m->aspect_label_count - 1)]);
    return kLabels[clamp_int(m->settings.DisplayAspect, 0, 2)];
}

void launcher_model_cycle_window_size(LauncherModel *m) {
    if (!m) return;
    int &width = m->settings.window_width;
    for (int i = 0; i < 4; ++i) {
        if (width == kWindowWidths[i]) {
            width = kWindowWidths[(i + 1) % 4];
            return;
        }
    }
    // A width outside the table restarts here. An unset width of 0 is labelled as 960, so moving
    // to 1280 is also the step the player expects from that label.
    width = 1280;
}

const char *launcher_model_window_size_label(const LauncherModel *m) {
    static char s_text[32];
    if (!m) return "";
    const long width = m->settings.window_width > 0 ? m->settings.window_width : 960;
    const int aspect = m->settings.DisplayAspect;
    // Integer division drops the fraction: 1280 gives 720 at 16:9, 548 at 21:9 and 960 at 4:3.
    const long height = aspect == 1 ? width * 9 / 16 : aspect >= 2 ? width * 9 / 21 : width * 3 / 4;
    std::snprintf(s_text, sizeof s_text, "%ld \xC3\x97 %ld", width, height);  // U+00D7
    return s_text;
}

// ---- renderer ------------------------------------------------------------------------------------

int launcher_model_renderer_offered(const LauncherModel *m) {
    // Asks for ids, so a host with labels alone or with the built-in pair gets 0 here, although
    // launcher_model_renderer_count still reports a count for it.
    return m && m->offers_renderer && m->renderer_ids && m->renderer_count > 0;
}

int launcher_model_renderer_count(const LauncherModel *m) {
    if (!m) return 0;
    // Ids without a positive count mean no renderers; without ids the fallback is a pair.
    if (has_ids(m)) return m->renderer_count > 0 ? m->renderer_count : 0;
    if (labels_only(m)) return m->renderer_count > 0 ? m->renderer_count : 2;
    return 2;
}

const char *launcher_model_renderer_id(const LauncherModel *m) { return m ? m->settings.Renderer : ""; }

const char *launcher_model_renderer_note(const LauncherModel *m) { return m ? m->renderer_note : nullptr; }

const char *launcher_model_renderer_label_at(const LauncherModel *m, int i) {
    if (!m) return "";
    if (has_ids(m)) {
        if (i < 0 || i >= m->renderer_count) return "";
        // A missing or empty label falls back to the renderer's id, so a host may name only some
        // of its renderers.
        if (m->renderer_labels && m->renderer_labels[i] && m->renderer_labels[i][0]) return m->renderer_labels[i];
        return text_or_empty(m->renderer_ids[i]);
    }
    if (labels_only(m)) return i >= 0 && i < m->renderer_count ? text_or_empty(m->renderer_labels[i]) : "";
    const LauncherSystemProfile *p = m->profile;
    // The profile's names are used only as a complete pair, never mixed with the built-in ones. An
    // index other than 0 selects the second name.
    if (p && p->renderer_names[0] && p->renderer_names[1]) return p->renderer_names[i == 0 ? 0 : 1];
    return i == 0 ? "Software" : "OpenGL";
}

const char *launcher_model_renderer_label(const LauncherModel *m) {
    if (!m) return "";
    int i = m->settings.renderer_choice;
    if (labels_only(m)) {
        if (m->renderer_count <= 0) return "";
        // A choice past the end of a labels-only list shows the last label. With ids the index is
        // passed on unclamped, and one out of range gives an empty label.
        i = clamp_int(i, 0, m->renderer_count - 1);
    }
    return launcher_model_renderer_label_at(m, i);
}

void launcher_model_set_renderer(LauncherModel *m, int i) {
    if (!m || !m->offers_renderer) return;
    VorlinLauncherCSettings &s = m->settings;
    if (has_ids(m)) {
        if (m->renderer_count <= 0) return;
        s.renderer_choice = clamp_int(i, 0, m->renderer_count - 1);
        // The id is stored beside the index, so both must be written together to name the same
        // renderer.
        put(s.Renderer, m->renderer_ids[s.renderer_choice]);
        return;
    }
    // Without a usable label list there are two renderers, so the last index is 1.
    const int last = m->renderer_labels && m->renderer_count > 0 ? m->renderer_count - 1 : 1;
    s.renderer_choice = clamp_int(i, 0, last);
    // No ids exist in this case, so an id left from before is removed and the choice is held by
    // the index alone.
    s.Renderer[0] = 0;
}

void launcher_model_toggle_renderer(LauncherModel *m) {
    if (!m) return;
    VorlinLauncherCSettings &s = m->settings;
    if (has_ids(m) && m->renderer_count > 0) {
        // A negative choice stays negative (the remainder of a signed
        // division) and names no renderer.
        s.renderer_choice = int((long(s.renderer_choice) + 1) % m->renderer_count);
        put(s.Renderer, s.renderer_choice >= 0 ? m->renderer_ids[s.renderer_choice] : nullptr);
    } else if (labels_only(m) && m->renderer_count > 0) {
        s.renderer_choice = int((long(s.renderer_choice) + 1) % m->renderer_count);
    } else if (!has_ids(m) && !labels_only(m)) {
        s.renderer_choice = s.renderer_choice ? 0 : 1;
    }
}

void launcher_model_set_renderer_id(LauncherModel *m, const char *id) {
    if (!m || !m->offers_renderer || !m->renderer_ids || !id || !id[0]) return;
    for (int i = 0; i < m->renderer_count; ++i) {
        // Null ids are skipped before strcmp. If no id matches, the current choice and its id stay
        // as they were.
        if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], id) == 0) {
            m->settings.renderer_choice = i;
            put(m->settings.Renderer, m->renderer_ids[i]);
            return;
        }
    }
}

void launcher_model_set_vsync(LauncherModel *m, int mode) {
    // A mode outside 1 to 3 is ignored, not clamped.
    if (m && m->offers_vsync && mode >= 1 && mode <= 3) m->settings.VSync = mode;
}

// ---- resolution, filtering and shaders ------------------------------------------------------------

void launcher_model_cycle_supersampling(LauncherModel *m) {
    if (!m) return;
    int &f = m->settings.internal_resolution;
    // Runs 1, 2, 3, 4 and back to 1. A stored 0 is labelled "1x" like 1, so it also moves on to 2.
    f = f <= 0 ? 2 : f >= 4 ? 1 : f + 1;
}

const char *launcher_model_supersampling_label(const LauncherModel *m) {
    static char s_text[24];
    if (!m) return "";
    const int f = m->settings.internal_resolution;
    if (f <= 1) return "1x";
    std::snprintf(s_text, sizeof s_text, "%dx", f > 4 ? 4 : f);
    return s_text;
}

int launcher_model_internal_resolution_offered(const LauncherModel *m) {
    // Labels and values are parallel lists of resolution_count entries, so both must be present
    // before an index is used on either.
    return m && m->offers_internal_resolution && m->resolution_labels && m->resolution_values &&
           m->resolution_count > 0;
}

int launcher_model_internal_resolution_count(const LauncherModel *m) {
    return launcher_model_internal_resolution_offered(m) ? m->resolution_count : 0;
}

const char *launcher_model_internal_resolution_note(const LauncherModel *m) {
    return launcher_model_internal_resolution_offered(m) ? m->resolution_note : nullptr;
}

const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int i) {
    if (!launcher_model_internal_resolution_offered(m) || i < 0 || i >= m->resolution_count) return "";
    return text_or_empty(m->resolution_labels[i]);
}

int launcher_model_internal_resolution_index(const LauncherModel *m) {
    if (!launcher_model_internal_resolution_offered(m)) return -1;
    for (int i = 0; i < m->resolution_count; ++i)
        if (m->resolution_values[i] == m->settings.internal_resolution_value) return i;
    // -1 means the stored value is not in the host's list.
    // launcher_model_internal_resolution_label passes it on and gets an empty label, so no wrong
    // resolution is shown.
    return -1;
}

const char *launcher_model_internal_resolution_label(const LauncherModel *m) {
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel *m, int i) {
    if (!launcher_model_internal_resolution_offered(m) || i < 0 || i >= m->resolution_count) return;
    // The value is stored, not the row, so the setting is found again by
    // launcher_model_internal_resolution_index even if the list's order changes.
    m->settings.internal_resolution_value = m->resolution_values[i];
}

void launcher_model_cycle_aa(LauncherModel *m) {
    if (!m) return;
    int &aa = m->settings.antialiasing;
    // Runs 0, 2, 4, 8 and back to 0. Another stored value, which the label shows as "On", also
    // goes to 0.
    aa = aa == 0 ? 2 : aa == 2 ? 4 : aa == 4 ? 8 : 0;
}

const char *launcher_model_aa_label(const LauncherModel *m) {
    if (!m) return "";
    switch (m->settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel *m) {
    if (m) m->settings.display_toggle = flip(m->settings.display_toggle);
}

const char *launcher_model_texture_filter_label(const LauncherModel *m) {
    if (!m) return "";
    return m->settings.display_toggle ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel *m) {
    if (!m || !m->offers_fmv_filter) return;
    int &f = m->settings.fmv_filter;
    // An unset 0 and the last filter, 4, both read "Bicubic", and both step to 1.
    f = f >= 1 && f < 4 ? f + 1 : 1;
}

const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
    switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
    if (!m || !m->offers_shader) return;
    VorlinLauncherCSettings &s = m->settings;
    put(s.Shader, path);
    // Tests the stored copy: an empty path ends here and leaves the output method and renderer
    // alone.
    if (!s.Shader[0]) return;
    // Presets run on the OpenGL output, the host's second renderer.
    s.OutputMethod = 2;
    s.renderer_choice = 1;
    // Keeps the id in step with renderer choice 1. Without a second id the field is handed a null
    // text, as in launcher_model_toggle_renderer for a choice that names no renderer.
    put(s.Renderer, m->renderer_ids && m->renderer_count > 1 ? m->renderer_ids[1] : nullptr);
}

void launcher_model_clear_shader_path(LauncherModel *m) {
    // Only the path is removed; the output method and renderer that launcher_model_set_shader_path
    // selected stay.
    if (m && m->offers_shader) m->settings.Shader[0] = 0;
}

void launcher_model_toggle_geometry_correction(LauncherModel *m) {
    if (m) m->settings.geometry_correction = flip(m->settings.geometry_correction);
}

void launcher_model_toggle_perspective_texturing(LauncherModel *m) {
    if (m) m->settings.perspective_texturing = flip(m->settings.perspective_texturing);
}

int launcher_model_geometry_correction_inert(const LauncherModel *m) {
    if (!m || !m->settings.geometry_correction) return 0;
    // Reports that the correction is on but the resolution is at 1. Where the host lists
    // resolutions, its stored value decides; otherwise the supersampling factor does, with 0
    // counting as 1x.
    if (launcher_model_internal_resolution_offered(m)) return m->settings.internal_resolution_value == 1;
    return m->settings.internal_resolution <= 1;
}

void launcher_model_cycle_screen_kind(LauncherModel *m) {
    if (!m) return;
    const char *const *names;
    const int n = screen_kind_count(m, &names);
    // The count is at least 1, as next_of needs.
    m->settings.display_choice = next_of(m->settings.display_choice, n);
}

const char *launcher_model_screen_kind_label(const LauncherModel *m) {
    if (!m) return "";
    const char *const *names;
    const int n = screen_kind_count(m, &names);
    return text_or_empty(names[clamp_int(m->settings.display_choice, 0, n - 1)]);
}

void launcher_model_toggle_scanlines(LauncherModel *m) {
    if (!m || !m->offers_scanlines) return;
    VorlinLauncherCSettings &s = m->settings;
    s.scanlines = flip(s.scanlines);
    // Strength 0 is outside the setter's range of 1 to 100, so switching on replaces it with 50. A
    // strength chosen earlier is kept through off and on.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct) {
    if (m && m->offers_scanlines) m->settings.scanline_strength = clamp_int(pct, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel *m) {
    if (!m) return 50;
    const int pct = m->settings.scanline_strength;
    // An out-of-range strength reads as 50, not as the nearest limit: 0 and 250 both give 50.
    return pct >= 1 && pct <= 100 ? pct : 50;
}

void launcher_model_toggle_frame_interp(LauncherModel *m) {
    if (m) m->settings.frame_interp = flip(m->settings.frame_interp);
}

void launcher_model_cycle_interp_fps(LauncherModel *m) {
    if (!m) return;
    int &target = m->settings.refresh_target;
    // A target found in the table moves to the next entry, and 240 wraps to 0. Another rate, such
    // as 60, restarts at 90.
    for (int i = 0; i < 6; ++i) {
        if (target == kInterpFpsTable[i]) {
            target = kInterpFpsTable[(i + 1) % 6];
            return;
        }
    }
    target = 90;
}

const char *launcher_model_interp_fps_label(const LauncherModel *m) {
    static char s_text[24];
    if (!m) return "";
    if (m->settings.refresh_target == 0) return "Display refresh";
    // The stored target is printed even if it is not in the table.
    std::snprintf(s_text, sizeof s_text, "%d fps", m->settings.refresh_target);
    return s_text;
}

}  // extern "C"
