// The headless runner's present: see headless_present.h.
#include "tools/headless/headless_present.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <SDL3/SDL.h>

#include "host/display_aspect.h"
#include "host/host_neighbours.h"
#include "host/present.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"
#include "renderers/gl_renderer.h"
#include "tools/headless/headless_options.h"

namespace {

const HeadlessOptions *s_opts = nullptr;
SDL_Window *s_window = nullptr;
bool s_on = false;
int s_failed = 0;
bool s_shot_taken = false;

// Vulkan's presents take no screenshots: its --screenshot is the window as
// the X server holds it, xwd's dump of it (written under a temporary name,
// then renamed). False when it could not be written.
bool window_dump(const std::string &path) {
    SDL_SyncWindow(s_window);
    const long long id =
        SDL_GetNumberProperty(SDL_GetWindowProperties(s_window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    if (!id) return false;
    const std::string tmp = path + ".part", number = std::to_string(id);
    const char *argv[] = {"xwd", "-silent", "-id", number.c_str(), "-out", tmp.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

void headless_present_setup(const HeadlessOptions &o, SDL_Window *renderer_window) {
    s_opts = &o;
    if (!o.present) {
        // No window: the present paths' requests are refused as under the
        // program's --headless.
        g_headless = 1;
        return;
    }
    SDL_Window *window = renderer_window;
    if (!window && o.renderer == 0) {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            std::fprintf(stderr, "psx-headless: SDL video did not start (%s)\n", SDL_GetError());
            std::exit(1);
        }
        window = SDL_CreateWindow("psx-headless", o.window_w, o.window_h, SDL_WindowFlags(0));
    }
    if (!window) {
        std::fprintf(stderr, "psx-headless: --present needs a window of the chosen renderer\n");
        std::exit(1);
    }
    // The process id in the title tells the windows of runs side by side
    // on one X server apart.
    const std::string title = "psx-headless " + std::to_string(getpid());
    SDL_SetWindowTitle(window, title.c_str());
    s_window = window;
    SDL_SetWindowSize(window, o.window_w, o.window_h);
    SDL_ShowWindow(window);
    SDL_SyncWindow(window);
    // Nearest sampling, so a window of the display's size shows each
    // displayed pixel as it is.
    g_video_aa = 0;
    g_video_scale = o.scale;
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    if (o.renderer == 2) {
        // In the screen's top-left corner; the swapchain follows the
        // window's new size at its next acquisitions.
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SyncWindow(window);
        g_vk_active = true;
        vk_renderer_set_display_aspect(4, 3);
    } else if (o.renderer == 1) {
        g_gl_active = true;
        g_gl_fbo_present = 1;
        gl_renderer_set_display_aspect(4, 3);
    } else {
        sdl_window = window;
        if (ensure_sw_sdl_present() != 0) std::exit(1);
    }
    s_on = true;
}

void headless_present_engage_widescreen(int num, int den, bool native_wide, int mode) {
    g_ws_engaged = true;
    g_ws_native_wide = native_wide ? 1 : 0;
    // Applied already: a later projection refresh finds nothing to redo.
    g_ws_projection_mode = mode;
    g_ws_projection_num = num;
    g_ws_projection_den = den;
    g_video_aspect_num = num;
    g_video_aspect_den = den;
    gl_renderer_set_display_aspect(num, den);
    vk_renderer_set_display_aspect(num, den);
    present_set_logical_aspect(num, den);
}

void headless_present_frame(bool last) {
    if (!s_on) return;
    const bool shot = last && !s_opts->screenshot.empty() && !s_shot_taken;
    if (shot) s_shot_taken = true;
    if (shot && s_opts->renderer == 2) {
        present_host_frame();
        if (!window_dump(s_opts->screenshot)) s_failed = 1;
    } else {
        const uint32_t seq = present_shot_seq();
        if (shot && !present_shot_request(s_opts->screenshot.c_str())) s_failed = 1;
        // A picture unchanged since the last present would be skipped, and
        // the shot with it.
        if (shot && s_opts->renderer == 1) gl_renderer_invalidate_present();
        present_host_frame();
        if (shot && (present_shot_seq() == seq || !present_shot_ok())) s_failed = 1;
    }
    if (shot && s_failed) {
        std::printf("psx-headless: screenshot %s was not written\n", s_opts->screenshot.c_str());
        std::fflush(stdout);
    }
}

void headless_present_end() {
    if (!s_on || s_opts->screenshot.empty() || s_shot_taken) return;
    headless_present_frame(true);
}

int headless_present_failed() { return s_failed; }
