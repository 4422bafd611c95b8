// The renderer and internal-resolution choice.
#include "host/startup_video.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "config/internal_resolution.h"
#include "devices/gte_ws.h"
#include "devices/pgxp.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "host/host_neighbours.h"
#include "host/present_cadence.h"

// Turns the renderer, scale and picture settings into calls on the GPU, OpenGL and Vulkan modules,
// and builds the launcher's list of resolutions. A target height in lines is divided by the
// reference height, rounded up and capped per renderer to give a whole scale factor.
// startup_video_bringup runs the steps in a fixed order, because the backend and netplay flags
// chosen first decide how the factor may be used. startup_video_match_display sets the scale again
// once a window exists, for a resolution that follows the display.
const char *g_ir_labels[9];
// Runs parallel to g_ir_labels: entry i of both describes one choice, and only the first
// g_ir_count entries count. The presets plus one custom entry must fit in the nine slots.
int g_ir_values[9];
int g_ir_count = 0;
// Has static storage because g_ir_labels keeps a pointer to it after startup_ir_launcher_list
// returns.
char g_ir_custom_label[48];
const char kIrNote[] =
    "Above 4x: OpenGL only. Past 16x on Apple GPUs only the displayed frame is kept at full resolution.";

namespace {

constexpr int kDefaultRefLines = 240;
constexpr int kMaxLines = 8640;
constexpr int kOpenGlCap = 32;
constexpr int kOtherCap = 4;
// The presets above native that a factor can land on exactly.
constexpr int kPresetLines[] = {720, 1080, 1440, 2160, 2880, 4320};

int ref_lines(int ref) { return ref > 0 ? ref : kDefaultRefLines; }
// Adds in 64 bits so that a large a can't overflow. b must be positive, which ref_lines ensures
// for its callers. 1080 over 240 gives 1319 / 240 = 5.
int ceil_div(int a, int b) { return int((int64_t(a) + b - 1) / b); }
int cap_for(int renderer) { return renderer == STARTUP_RENDERER_OPENGL ? kOpenGlCap : kOtherCap; }

const char *renderer_name(int renderer) {
    if (renderer == STARTUP_RENDERER_OPENGL) return "opengl";
    if (renderer == STARTUP_RENDERER_VULKAN) return "vulkan";
    return "software";
}

const char *on_off(bool on) { return on ? "on" : "off"; }

bool is_exact_preset(int lines) {
    for (int p : kPresetLines)
        if (lines == p) return true;
    return false;
}

// Set and its first character is neither "0" nor the end.
bool env_switch(const char *name, int &out) {
    const char *v = std::getenv(name);
    if (!v) return false;
    // Only the first character counts: "off" switches on, while "0", "00" and an empty value
    // switch off.
    out = v[0] != 0 && v[0] != '0';
    return true;
}

// Before this, both netplay locks are 0 and dual raster is off.
void choose_backend(bool netplay) {
    if (!netplay) {
        gr_set_backend(g_video_renderer == STARTUP_RENDERER_VULKAN   ? 2
                       : g_video_renderer == STARTUP_RENDERER_OPENGL ? 1
                                                                     : 0);
        std::printf("tolvane: renderer backend requested: %s\n", renderer_name(g_video_renderer));
        return;
    }
    // Set for every netplay renderer; apply_factor reads it together with s_netplay_gl_present to
    // decide whether the chosen factor may be used.
    s_netplay_sim_native_scale = 1;
    if (g_video_renderer == STARTUP_RENDERER_OPENGL) {
        s_netplay_gl_present = 1;
        g_gl_fbo_present = 1;
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_backend(1);
        std::printf("tolvane: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                    "readback)\n");
        std::printf("tolvane: renderer backend requested: opengl (netplay dual-raster)\n");
        return;
    }
    if (g_video_renderer == STARTUP_RENDERER_VULKAN) {
        std::printf("tolvane: netplay \xE2\x80\x94 Vulkan present not yet CPU-auth; using software window (was "
                    "vulkan)\n");
        // The global changes along with the backend, so later steps and messages treat the run as
        // software.
        g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    }
    gr_set_backend(0);
    std::printf("tolvane: renderer backend requested: software (netplay sim)\n");
}

void read_internal_resolution_env() {
    const char *v = std::getenv("PSX_INTERNAL_RESOLUTION");
    if (!v) return;
    int32_t lines = 0;
    // The global is written only on success, so text that isn't understood leaves the stored
    // resolution in charge.
    if (psx_ir_parse(v, &lines)) {
        g_video_internal_res_env = lines;
        return;
    }
    std::printf("tolvane: PSX_INTERNAL_RESOLUTION=%s not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, "
                "display, or lines)\n",
                v);
}

// 0 stands for "not given" in both values, so the environment wins whenever it holds something
// else.
int chosen_internal_resolution() { return g_video_internal_res_env != 0 ? g_video_internal_res_env : g_video_internal_res; }

int choose_factor() {
    const int ir = chosen_internal_resolution();
    // No window is passed at this stage; a resolution that follows the display is worked out again
    // in startup_video_match_display.
    if (ir != 0) return startup_scale_for_lines(ir, g_video_renderer, nullptr);
    // The supersampling factor counts only when no resolution was chosen. Zero and negative values
    // become 1, and 8 with Vulkan is cut to 4 with a message.
    const int requested = g_video_scale > 0 ? g_video_scale : 1;
    const int cap = cap_for(g_video_renderer);
    if (requested <= cap) return requested;
    std::printf("tolvane: supersampling %dx clamped to %dx (%s maximum)\n", requested, cap,
                renderer_name(g_video_renderer));
    return cap;
}

void apply_factor(int factor, bool netplay) {
    // Netplay may use a factor above 1 only when OpenGL presents and the renderer confirms the
    // dual mode; otherwise the scale is held at 1.
    const bool dual = netplay && s_netplay_gl_present && gl_renderer_cpu_auth_dual();
    if (dual) {
        gr_set_scale(factor);
        if (factor > 1) std::printf("tolvane: netplay GL present supersampling %dx (SW authority stays 1x)\n", factor);
    } else if (netplay || s_netplay_sim_native_scale) {
        gr_set_scale(1);
        if (factor > 1)
            std::printf("tolvane: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n", factor);
    } else {
        gr_set_scale(factor);
    }
    // Keeps the chosen factor even where netplay forced 1x, while g_video_scale is read back and
    // holds what the renderer reports. The read must therefore follow gr_set_scale.
    g_video_requested_scale = factor;
    g_video_scale_applies = netplay ? dual : !s_netplay_sim_native_scale;
    g_video_scale = gr_scale();
    gr_set_texture_filter(g_video_texfilter);
}

void apply_precise_geometry() {
    env_switch("PSX_GEOMETRY_CORRECTION", g_video_geometry_correction);
    env_switch("PSX_PERSPECTIVE_TEXTURING", g_video_perspective_texturing);
    env_switch("PSX_PGXP_CPU_MODE", g_video_pgxp_cpu_mode);
    gte_geometry_correction_set(g_video_geometry_correction);
    gpu_texture_correction_set(g_video_perspective_texturing);
    pgxp_set_cpu_mode(g_video_pgxp_cpu_mode);
    pgxp_set_tolerance(g_video_pgxp_tolerance);
}

void apply_scanlines() {
    int on = g_video_scanlines;
    // Goes through a local int because env_switch writes to an int reference, while the global
    // takes a uint8_t.
    if (env_switch("PSX_SCANLINES", on)) g_video_scanlines = uint8_t(on);
    if (const char *v = std::getenv("PSX_SCANLINE_STRENGTH")) {
        char *end = nullptr;
        // strtod accepts a leading number, so "0.5x" counts as 0.5; 1.5 is out of range and leaves
        // the stored strength.
        const double strength = std::strtod(v, &end);
        // A text that is no number is ignored, as is NaN (outside the range).
        if (end != v && strength >= 0.0 && strength <= 1.0) g_video_scanline_strength = float(strength);
    }
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
}

void apply_aspect() {
    // Both renderers are told, whichever backend is active, and 4:3 is passed on too before the
    // early return.
    gl_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    vk_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
    if (g_video_aspect_num == 4 && g_video_aspect_den == 3) return;
    g_ws_engaged = false;
    std::printf("tolvane: widescreen %d:%d (%s%s%s; engages at game entry)\n", g_video_aspect_num,
                g_video_aspect_den, g_ws_native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                g_ws_anchor_addr ? " + sprite tags" : "", g_ws_hud_sprt ? " + HUD squash" : "");
}

const char *screen_model_name(int model) {
    switch (model) {
    case 1: return "crt";
    case 2: return "composite";
    case 3: return "trinitron";
    default: return nullptr;
    }
}

void print_summary() {
    const int ir = chosen_internal_resolution();
    if (ir != 0) {
        char label[32];
        const char *name = nullptr;
        for (const PsxIrPreset &p : k_psx_ir_presets)
            if (p.lines == ir) name = p.label;
        // A height that matches no preset is printed as its number; label is declared outside this
        // block because name points into it until the message is out.
        if (!name) {
            std::snprintf(label, sizeof label, "%d lines", ir);
            name = label;
        }
        const int ref = ref_lines(g_video_ref_lines);
        // Before the window exists, a factor of 1 for a resolution that follows the display is not
        // final, so the message doesn't present it as the result.
        if (ir == -1 && g_video_requested_scale <= 1)
            std::printf("tolvane: internal resolution %s (reference %d lines): measured when the game window opens\n",
                        name, ref);
        else
            std::printf("tolvane: internal resolution %s (reference %d lines): %dx requested\n", name, ref,
                        g_video_requested_scale);
    }
    if (g_video_requested_scale > 1 || g_video_texfilter == 1)
        std::printf("tolvane: supersampling %dx (antialiasing %s, texture filter %s)\n", g_video_scale,
                    on_off(g_video_aa), g_video_texfilter == 1 ? "bilinear" : "nearest");
    if (const char *model = screen_model_name(g_video_screen))
        std::printf("tolvane: screen-colour model %s\n", model);
}

}  // namespace

// Works back from a factor to a height, preferring a preset that rounds up to the same factor.
// With 240 reference lines, 5 gives 1080 (4.5 rounded up), 4 matches no preset and gives 960, and
// 40 gives 9600, cut to 8640. Factors below 2 give 1, the value for native.
int psx_ir_from_supersampling(int factor, int ref) {
    if (factor < 2) return 1;
    ref = ref_lines(ref);
    for (int preset : kPresetLines)
        if (ref < preset && ceil_div(preset, ref) == factor) return preset;
    const int64_t lines = int64_t(factor) * ref;
    return lines > kMaxLines ? kMaxLines : int(lines);
}

int internal_resolution_for_launcher(void) {
    return psx_ir_from_supersampling(g_video_scale > 0 ? g_video_scale : 1, g_video_ref_lines);
}

void startup_ir_launcher_list(void) {
    // Starts from zero, so a repeated call rebuilds the list instead of adding to it.
    g_ir_count = 0;
    for (const PsxIrPreset &p : k_psx_ir_presets) {
        g_ir_labels[g_ir_count] = p.label;
        g_ir_values[g_ir_count] = p.lines;
        g_ir_count++;
    }
    const int current = g_video_internal_res != 0 ? g_video_internal_res : internal_resolution_for_launcher();
    // Native, match-display and the exact presets need no extra row. A factor of 4 over 240 lines
    // does, and appears as "4x (960 lines)".
    if (current <= 1 || is_exact_preset(current)) return;
    const int ref = ref_lines(g_video_ref_lines);
    std::snprintf(g_ir_custom_label, sizeof g_ir_custom_label, "%dx (%d lines)",
                  ref >= current ? 1 : ceil_div(current, ref), current);
    g_ir_labels[g_ir_count] = g_ir_custom_label;
    g_ir_values[g_ir_count] = current;
    g_ir_count++;
}

// Rounds up so the picture has at least the lines asked for, until the cap cuts in: 2160 over 240
// gives 9 on OpenGL but 4 elsewhere. A height below 2 or no greater than the reference gives 1.
int startup_scale_for_lines(int lines, int renderer, SDL_Window *window) {
    const int ref = ref_lines(g_video_ref_lines);
    if (lines == -1) lines = psx_sdl_display_pixel_height(window);
    if (lines < 2 || ref >= lines) return 1;
    const int factor = ceil_div(lines, ref);
    const int cap = cap_for(renderer);
    return factor > cap ? cap : factor < 1 ? 1 : factor;
}

void startup_video_bringup(bool netplay) {
    // Has to come first, as it may change g_video_renderer, from which choose_factor takes its
    // cap.
    choose_backend(netplay);
    gpu_init();
    read_internal_resolution_env();
    // The environment must already be read, since choose_factor prefers its value; the messages
    // below rely on the g_video_requested_scale stored here.
    apply_factor(choose_factor(), netplay);
    apply_precise_geometry();
    apply_scanlines();
    if (g_video_geometry_correction || g_video_perspective_texturing)
        std::printf("tolvane: geometry correction %s, perspective texturing %s%s\n",
                    on_off(g_video_geometry_correction), on_off(g_video_perspective_texturing),
                    g_video_geometry_correction && g_video_requested_scale <= 1
                        ? " (needs [video] supersampling >= 2 to be visible)"
                        : "");
    apply_aspect();
    gpu_set_screen_kind(unsigned(g_video_screen));
    print_summary();
}

void startup_video_match_display(SDL_Window *window) {
    // Measured before the OpenGL init, so the selected table tells, not the
    // context that init makes.
    if (gr_backend() != 1 || chosen_internal_resolution() != -1 || !g_video_scale_applies) return;
    // Serves the message only; startup_scale_for_lines measures the same window itself when it is
    // given -1.
    const int height = psx_sdl_display_pixel_height(window);
    const int factor = startup_scale_for_lines(-1, STARTUP_RENDERER_OPENGL, window);
    gr_set_scale(factor);
    g_video_requested_scale = factor;
    std::printf("tolvane: internal resolution Match display: %d px -> %dx requested\n", height, factor);
}
