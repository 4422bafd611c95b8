// The launcher shell's frame loop: the UI context over the SDL3 and
// OpenGL 3 back ends, the pictures, the frames (events, metrics, font
// rebuilds, pads, the page frame, the scripted step, present) and the exit
// with its result; and the asset paths.
//
// A close (or the smoke limit) while the job thread runs does not end the
// loop under it: the job may still be writing generated sources or the
// build tree, so frames go on (the progress modal polls the job) until the
// model is no longer busy, and the run then ends as the close would have,
// unless the job's poll set an action meanwhile.
//
// A first SIGINT or SIGTERM only leaves the host's soft exit pending (the
// handler never exits inside the signal); the loop takes it as a close
// request, down the same road and the same wait, and the host's next poll
// point after the launcher's answer ends the process.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/crash_report.h"
#include "input/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_ng_capi.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_ui_probe.h"
#include "launcher/vorlin_emoji_flags.h"
#include "launcher/vorlin_moderation.h"

const LauncherTheme *g_th = nullptr;
LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_memcard, g_tpak;
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
LauncherTexture g_cart[5];
LauncherPadInfo g_pads[8];
int g_pad_count = 0;
bool s_pad_nav_armed = false;
bool g_close_requested = false;

namespace {

// Video drivers whose global mouse position SDL reports reliably.
constexpr const char *kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};

// The TGA header's pixel-depth byte.
constexpr int kTgaHeaderBytes = 18;
constexpr int kTgaDepthByte = 16;
constexpr int kPadColorKeyTolerance = 24;

bool sdl_has_global_mouse() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char *name : kWhitelist)
        if (std::strncmp(driver, name, std::strlen(name)) == 0) return true;
    return false;
}

LauncherTexture load_picture(const std::string &relative) {
    return launcher_texture_load(asset(relative.c_str()).c_str());
}

// The pad picture: a 32-bit TGA as it is, anything else colour-keyed.
LauncherTexture load_pad_picture(const std::string &relative) {
    const std::string path = asset(relative.c_str());
    unsigned char header[kTgaHeaderBytes];
    bool deep = false;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        deep = std::fread(header, 1, sizeof header, f) == sizeof header && header[kTgaDepthByte] == 32;
        std::fclose(f);
    }
    return deep ? launcher_texture_load(path.c_str())
                : launcher_texture_load_colorkey(path.c_str(), kPadColorKeyTolerance);
}

bool named(const char *text) { return text && text[0]; }

void load_pictures(const LauncherModel *model) {
    const LauncherSystemProfile *profile = model->profile;
    // This system keeps no custom box art: the bundled picture.
    g_boxart = load_picture("assets/img/boxart.tga");
    g_pad = load_pad_picture(std::string("assets/img/") +
                             (profile && named(profile->pad_image) ? profile->pad_image : "pad.tga"));
    if (profile && named(profile->pad_image_analog))
        g_pad_analog = load_picture(std::string("assets/img/") + profile->pad_image_analog);
    if (profile && named(profile->pad_image_digital))
        g_pad_digital = load_picture(std::string("assets/img/") + profile->pad_image_digital);
    if (!profile || !profile->brand_image) g_brand = load_picture("assets/img/brand_mark.tga");
    else if (profile->brand_image[0]) g_brand = load_picture(std::string("assets/img/") + profile->brand_image);
    // The profiles name no wordmark.
    if (launcher_model_pak_ports(model) > 0) {
        static const char *const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                              "cart_green.tga"};
        for (int i = 0; i < 5; ++i) g_cart[i] = load_picture(std::string("assets/img/") + kCarts[i]);
        g_tpak = load_picture("assets/img/tpak_empty.tga");
    }
    g_verdict_ok = load_picture("assets/img/verdict_ok.tga");
    g_verdict_warn = load_picture("assets/img/verdict_warn.tga");
    g_verdict_bad = load_picture("assets/img/verdict_bad.tga");
    g_verdict_none = load_picture("assets/img/verdict_none.tga");
    g_memcard = load_picture("assets/img/memcard.tga");
    if (!vorlin_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void free_pictures() {
    LauncherTexture *all[] = {&g_boxart,     &g_pad,        &g_pad_analog, &g_pad_digital, &g_brand,
                              &g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard,
                              &g_wordmark,   &g_cart[0],    &g_cart[1],    &g_cart[2],     &g_cart[3],
                              &g_cart[4],    &g_tpak};
    for (LauncherTexture *t : all) {
        launcher_texture_free(t);
        *t = LauncherTexture{};
    }
}

int smoke_frames() {
    const char *text = std::getenv("LNG_SMOKE_FRAMES");
    return text ? std::atoi(text) : 0;
}

// Every pending event, the first waited for up to 16 ms.
void pump_events(LauncherPlatform *platform, LauncherModel *model) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 16)) return;
    const float s = platform->input_scale;
    do {
        if (s != 1.0f && s > 0.0f) {
            switch (event.type) {
            case SDL_EVENT_MOUSE_MOTION:
                event.motion.x /= s;
                event.motion.y /= s;
                event.motion.xrel /= s;
                event.motion.yrel /= s;
                break;
            case SDL_EVENT_MOUSE_BUTTON_DOWN:
            case SDL_EVENT_MOUSE_BUTTON_UP:
                event.button.x /= s;
                event.button.y /= s;
                break;
            case SDL_EVENT_MOUSE_WHEEL:
                event.wheel.mouse_x /= s;
                event.wheel.mouse_y /= s;
                break;
            default: break;
            }
        }
        launcher_shell_route_event(platform, model, &event);
    } while (SDL_PollEvent(&event));
}

bool capture_running(const LauncherModel *model) {
    return model->capture_active || model->hotkey_capture || model->camera_capture;
}

// The display size and the pointer when the layout is scaled here.
void feed_scaled_display(const LauncherPlatform *platform) {
    const float s = platform->input_scale;
    if (s == 1.0f || platform->width <= 0 || platform->height <= 0) return;
    ImGuiIO &io = ImGui::GetIO();
    if (SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED) {
        io.DisplaySize = ImVec2(0, 0);
        return;
    }
    io.DisplaySize = ImVec2(float(platform->width), float(platform->height));
    io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
    if (sdl_has_global_mouse() && SDL_GetKeyboardFocus() == platform->window) {
        float gx = 0, gy = 0;
        int wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(platform->window, &wx, &wy);
        io.AddMousePosEvent((gx - float(wx)) / s, (gy - float(wy)) / s);
    }
}

struct GlFrameCalls {
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void (*clear_color)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void (*clear)(GLbitfield) = nullptr;
};

GlFrameCalls fetch_gl_frame_calls() {
    GlFrameCalls gl;
    gl.viewport = reinterpret_cast<decltype(gl.viewport)>(SDL_GL_GetProcAddress("glViewport"));
    gl.clear_color = reinterpret_cast<decltype(gl.clear_color)>(SDL_GL_GetProcAddress("glClearColor"));
    gl.clear = reinterpret_cast<decltype(gl.clear)>(SDL_GL_GetProcAddress("glClear"));
    return gl;
}

// The result of a run once the loop has ended.
int decide_result(LauncherModel *model) {
    if (model->action == 0 && g_close_requested) {
        if (model->in_game) {
            VorlinLauncherCModProvider *mods = model->mod_provider;
            if (mods && mods->commit &&
                !mods->commit(mods->user_data, launcher_model_effective_rom_path(model)))
                mod_note_error(model);
            model->action = 1;
        } else {
            model->action = 2;
        }
    }
    if (model->action == 1 || model->action == 3) launcher_binds_prepare_psx_launch(model, g_pads, g_pad_count);
    return model->action;
}

}  // namespace

std::string asset(const char *relative) {
    std::string rel = relative ? relative : "";
    for (char &c : rel)
        if (c == '\\') c = '/';
    if (!rel.empty()) {
        if (rel[0] == '/') return rel;
        const char d = rel[0];
        if (rel.size() > 2 && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && rel[1] == ':' && rel[2] == '/')
            return rel;
    }
    const char *base_text = SDL_GetBasePath();
    std::string base = base_text ? base_text : "";
    for (char &c : base)
        if (c == '\\') c = '/';
    if (!base.empty() && base.back() != '/') base += '/';
    return base + rel;
}

const char *launcher_backend_name(void) { return "Dear ImGui"; }

extern "C" int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme) {
    launcher_boot_timing_mark("vui:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();

    s_pad_nav_armed = false;
    g_close_requested = false;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    if (const char *always = std::getenv("LNG_NAV_ALWAYS"); always && always[0] == '1')
        io.ConfigNavCursorVisibleAlways = true;

    g_th = theme;
    ImGui_ImplSDL3_InitForOpenGL(platform->window, platform->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("vui:imgui_gl_ready");

    load_pictures(model);
    launcher_boot_timing_mark("vui:textures_loaded");
    const std::string main_font = asset("assets/fonts/LatoLatin-Regular.ttf");
    const std::string jp_font = asset("assets/fonts/NotoSansJP-Subset.ttf");
    const std::string symbol_font = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
    const std::string emoji_font = asset("assets/fonts/OpenMoji-black-glyf.ttf");

    launcher_debug_init();
    vorlin_moderation_load(asset("").c_str());
    const int smoke_limit = smoke_frames();

    const GlFrameCalls gl = fetch_gl_frame_calls();
    bool built = false, swapped = false, waiting_said = false;
    float built_scale = 0.0f;
    int frame = 0;
    for (;;) {
        if (model->action != 0) break;
        if (smoke_limit > 0 && frame >= smoke_limit) g_close_requested = true;
        if (psx_soft_exit_pending()) g_close_requested = true;
        if (g_close_requested) {
            // A running job's thread may still be writing: frames go on
            // (the progress modal polls it) until it has finished.
            if (!model->busy) break;
            if (!waiting_said) {
                std::fprintf(stderr, "[vui] close requested; waiting for the running job to finish\n");
                waiting_said = true;
            }
        }
        pump_events(platform, model);

        launcher_platform_refresh_metrics(platform);
        bool rebuilt = false;
        if (!built || platform->ui_scale != built_scale || g_emoji_atlas_dirty) {
            apply_scale(theme, platform->ui_scale, main_font.c_str(), jp_font.c_str(), symbol_font.c_str(),
                        emoji_font.c_str());
            built_scale = platform->ui_scale;
            if (!built) launcher_boot_timing_mark("vui:fonts_built");
            built = true;
            rebuilt = true;
        }

        g_pad_count = launcher_input_poll(g_pads, 8, model->offers_motion);
        launcher_binds_sync_psx_pad_sources(model, g_pads, g_pad_count);
        launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
        launcher_shell_dpad_poll(model);

        ImGui_ImplOpenGL3_NewFrame();
        if (!capture_running(model) && s_automap_i < 0 && s_pad_nav_armed)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL3_NewFrame();
        feed_scaled_display(platform);

        ImGui::NewFrame();
        ui_probe_frame_begin();
        ui_probe_note("view:" + std::to_string(model->view));
        if (rebuilt) ui_probe_note("fonts_built:" + std::to_string(launcher_shell_font_builds()));
        draw_ui(model, theme, platform->width);
        ui_probe_frame_end();
        ImGui::Render();

        if (gl.viewport) gl.viewport(0, 0, platform->pixel_width, platform->pixel_height);
        if (gl.clear_color && gl.clear) {
            gl.clear_color(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
            gl.clear(GL_COLOR_BUFFER_BIT);
        }
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        launcher_debug_step(platform, model);
        ui_probe_publish();
        launcher_platform_present(platform);
        if (!swapped) launcher_boot_timing_mark("vui:first_swap");
        swapped = true;
        ++frame;
    }

    launcher_boot_timing_mark("vui:action_requested");
    launcher_input_shutdown();
    launcher_boot_timing_mark("vui:input_closed");
    free_pictures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    g_th = nullptr;
    launcher_boot_timing_mark("vui:backend_closed");
    return decide_result(model);
}
