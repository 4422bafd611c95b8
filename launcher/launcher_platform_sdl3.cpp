// The launcher window over SDL 3 with an OpenGL 3.3 core context: opening
// with its two fits, the metrics, presenting, closing and the icon.
#include <SDL3/SDL.h>
#define SDL_MAIN_HANDLED  // the program has its own main
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_platform.h"

namespace {

// Opens, measures, presents and closes the launcher's one window. launcher_platform_open starts
// SDL, creates the window at its first fit, then the GL context, and measures; only with that
// scale known can second_fit correct the size and place the window, after which it measures again.
// The sizes and scales in LauncherPlatform come from launcher_platform_refresh_metrics. The quit
// switch is shared by the whole process and decides whether closing, or failing to create the
// window or context, also shuts SDL down.
int s_quit_sdl = 1;

// A variable set to an empty text counts as not set.
bool env_set(const char *name) {
    const char *v = std::getenv(name);
    return v && *v;
}

// LNG_FORCE_USABLE_BOUNDS as "<w>x<h>", both positive.
bool forced_bounds(int *w, int *h) {
    const char *v = std::getenv("LNG_FORCE_USABLE_BOUNDS");
    int fw = 0, fh = 0;
    // The outputs are written only on success, so callers can rely on the zeros they start with.
    if (!v || std::sscanf(v, "%dx%d", &fw, &fh) != 2 || fw <= 0 || fh <= 0) return false;
    *w = fw;
    *h = fh;
    return true;
}

void quit_sdl_if_set() {
    if (s_quit_sdl) SDL_Quit();
}

void second_fit(LauncherPlatform *p, int width, int height) {
    SDL_Rect bounds = {};
    // Forced bounds carry only a size, so their origin stays at 0, 0. They come before the
    // display's real area here, as in the first fit.
    bool has_bounds = forced_bounds(&bounds.w, &bounds.h);
    if (!has_bounds) {
        const SDL_DisplayID display = SDL_GetDisplayForWindow(p->window);
        has_bounds = display && SDL_GetDisplayUsableBounds(display, &bounds);
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    // Border sizes are not available on every system; a failed query counts as no borders.
    if (has_bounds && !SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right))
        top = left = bottom = right = 0;
    const LauncherWindowFit fit = launcher_window_second_fit(width, height, p->input_scale, has_bounds, bounds.x,
                                                             bounds.y, bounds.w, bounds.h, top, left, bottom, right);
    if (!fit.apply) return;
    SDL_SetWindowSize(p->window, fit.width, fit.height);
    if (fit.centred)
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    else
        SDL_SetWindowPosition(p->window, fit.x, fit.y);
    if (fit.maximise) SDL_MaximizeWindow(p->window);
    // The size lands before the metrics read it.
    SDL_SyncWindow(p->window);
    // The size may have changed, so the metrics taken before the fit are out of date.
    launcher_platform_refresh_metrics(p);
}

}  // namespace

extern "C" {

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit; }

int launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height) {
    if (!p) return 0;
    // From here on both handles are null, so a failure on the way leaves launcher_platform_close
    // no stale handle to destroy.
    std::memset(p, 0, sizeof *p);
    launcher_boot_timing_mark("vui:platform_open:begin");

    // With SDL_MAIN_HANDLED, SDL does not wrap main, so it has to be told that the program did its
    // own start-up before SDL_Init.
    SDL_SetMainReady();
    // Set before SDL_Init, so that it is in place when the gamepad subsystem starts.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    // The version is one number: 3002010 gives 3, then 3002 % 1000 = 2, then 10, printed as
    // 3.2.10.
    const int version = SDL_GetVersion();
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", version / 1000000, version / 1000 % 1000,
                 version % 1000, SDL_GetRevision());

    // These attributes take effect for windows and contexts created afterwards, so they must
    // precede SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (env_set("LNG_SCRIPT") && env_set("LNG_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;

    // A width or height that is not positive skips both fits and reaches SDL as given.
    int w = width, h = height;
    if (width > 0 && height > 0) {
        // Zeros left here tell the first fit that no screen area is known.
        int area_w = 0, area_h = 0;
        if (!forced_bounds(&area_w, &area_h)) {
            SDL_Rect usable = {};
            const SDL_DisplayID display = SDL_GetPrimaryDisplay();
            if (display && SDL_GetDisplayUsableBounds(display, &usable)) {
                area_w = usable.w;
                area_h = usable.h;
            }
        }
        launcher_window_first_fit(width, height, area_w, area_h, &w, &h);
    }

    p->window = SDL_CreateWindow(title ? title : "Launcher", w, h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        quit_sdl_if_set();
        return 0;
    }
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        // Cleared so that a later close does not destroy the window a second time.
        p->window = nullptr;
        quit_sdl_if_set();
        return 0;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    SDL_GL_SetSwapInterval(1);
    // Must come before second_fit, which reads the input_scale worked out here.
    launcher_platform_refresh_metrics(p);

    // Starts from the size of the first fit, not from the one requested.
    if (width > 0 && height > 0) second_fit(p, w, h);

    launcher_boot_timing_mark("vui:platform_open:window+gl_ready");
    return 1;
}

void launcher_platform_refresh_metrics(LauncherPlatform *p) {
    if (!p || !p->window) return;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(p->window, &w, &h);
    SDL_GetWindowSizeInPixels(p->window, &pw, &ph);
    // SDL returns 0 when it cannot tell the scale, which then becomes 1.0.
    const float s = SDL_GetDisplayContentScale(SDL_GetDisplayForWindow(p->window));
    float scale = s > 0.0f ? s : 1.0f;
    if (const char *forced = std::getenv("LNG_FORCE_SCALE")) {
        char *end = nullptr;
        const float v = std::strtof(forced, &end);
        // Only values above 1 and up to 4 are taken; others, and text that is no number, leave the
        // display's own scale in force.
        if (end != forced && v > 1.0f && v <= 4.0f) scale = v;
    }
    p->ui_scale = scale;
    p->pixel_width = pw;
    p->pixel_height = ph;
    p->width = w;
    p->height = h;
    // Equal window and pixel widths mean that window units are pixels. At scale 1.5, a 1920x1080
    // window gets a 1280x720 layout and an input_scale of 1.5. Where the system scales, say 1280
    // units over 2560 pixels, the layout keeps the window's size and input_scale is 1.
    if (scale > 1.0f && w > 0 && w == pw) {
        // The system does not scale the window: the layout is scaled here.
        p->width = int(float(pw) / scale);
        p->height = int(float(ph) / scale);
    }
    p->input_scale = p->width > 0 ? float(w) / float(p->width) : 1.0f;
}

void launcher_platform_present(LauncherPlatform *p) {
    if (p && p->window) SDL_GL_SwapWindow(p->window);
}

void launcher_platform_close(LauncherPlatform *p) {
    if (!p) return;
    // The context goes before the window it was created for.
    if (p->gl_context) SDL_GL_DestroyContext(p->gl_context);
    p->gl_context = nullptr;
    if (p->window) SDL_DestroyWindow(p->window);
    p->window = nullptr;
    quit_sdl_if_set();
}

void launcher_platform_set_icon(LauncherPlatform *p, const char *path) {
    if (!p || !p->window || !path || !*path) return;
    int w = 0, h = 0;
    unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
    if (!pixels) return;
    // The surface uses the pixels in place, 4 bytes each and w * 4 a row, so they are freed only
    // after it is destroyed.
    SDL_Surface *surface = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_RGBA32, pixels, w * 4);
    if (surface) {
        SDL_SetWindowIcon(p->window, surface);
        SDL_DestroySurface(surface);
    }
    launcher_image_free(pixels);
}

}  // extern "C"
