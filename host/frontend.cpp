// The game window, audio and present path (see frontend.h).
#include "host/frontend.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <SDL3/SDL.h>
#include <stb_image.h>

#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/audio_output.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"
#include "host/present.h"
#include "host/present_cadence.h"
#include "host/present_neighbours.h"
#include "host/psx_window_icon.h"
#include "host/runtime_files.h"
#include "host/startup_video.h"
#include "input/host_pad.h"
#include "input/input_ini.h"
#include "state/netplay.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMinWindowWidth = 640;
// A tenth of the stick's full range of 32767, rounded up.
constexpr int kDefaultDeadZone = 3277;
constexpr int kMaxDeadZone = 32767;
// Also keeps the size well inside int, which the image decoder's length argument needs.
constexpr off_t kMaxBezelBytes = off_t(32) << 20;
// Pixels at 1x. The staging buffer needs this many times the square of its scale, because width
// and height both grow.
constexpr uint64_t kStagingPixels = 640u * 576u;

int clamp_dead_zone(int v) { return v < 0 ? 0 : v > kMaxDeadZone ? kMaxDeadZone : v; }

// A netplay lock holds the CPU frames at 1x.
bool presentation_locked() { return s_netplay_sw_gpu_locked || s_netplay_gl_present || s_netplay_sim_native_scale; }

// Runs ahead of SDL_Init, so the joystick hints are in place when that subsystem starts.
void set_hints() {
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", g_video_aa ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI", "1");
    SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
    // Override priority beats an environment variable of the same name, which a plain SDL_SetHint
    // would give way to.
    SDL_SetHintWithPriority("SDL_JOYSTICK_ENHANCED_REPORTS", "1", SDL_HINT_OVERRIDE);
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_XBOX", "1");
}

// Both dead zone globals are written before the device refresh, so the refresh already sees the
// resolved value. With neither value configured (both negative) they become 3277; a negative
// player value with a global of 40000 gives 32767.
void setup_input(const StartupValues &v, const char *argv0) {
    load_input_config(argv0);
    const FrontendDeadZones zones = frontend_dead_zones(v.explicit_deadzone, v.deadzone);
    g_players.deadzone = zones.player;
    controller_deadzone = zones.player;
    refresh_player_devices();
}

// Must run before SDL_CreateWindow: SDL reads the GL attributes when it creates the window, so
// setting them later would not change this window's framebuffer. Besides answering the flags it
// may set g_video_hidpi_window.
SDL_WindowFlags window_flags() {
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
    if (g_video_renderer == STARTUP_RENDERER_OPENGL) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        flags |= SDL_WINDOW_OPENGL;
        // With this flag the drawable can have more pixels than the window's size says on a scaled
        // display. The global records that it was asked for; this function never sets it back to
        // 0.
        if (g_video_scale_applies && (g_video_requested_scale >= 2 || g_video_internal_res == -1)) {
            flags |= SDL_WINDOW_HIGH_PIXEL_DENSITY;
            g_video_hidpi_window = 1;
        }
    } else if (g_video_renderer == STARTUP_RENDERER_VULKAN) {
        flags |= SDL_WINDOW_VULKAN;
    }
    if (g_fullscreen == 1 || g_fullscreen == 2) flags |= SDL_WINDOW_FULLSCREEN;
    return flags;
}

// A failed display query is passed on as null bounds, so the size is then not clamped to a screen.
FrontendWindowSize window_size_for_display() {
    SDL_Rect usable{};
    const SDL_DisplayID display = SDL_GetPrimaryDisplay();
    const bool known = display != 0 && SDL_GetDisplayUsableBounds(display, &usable);
    return frontend_window_size(g_video_win_w, g_video_aspect_num, g_video_aspect_den, known ? &usable : nullptr);
}

// Takes over the scale the selected backend reports, which replaces the requested one. Call it
// only after the final gr_set_backend. Under either netplay lock tested here g_video_scale keeps
// its value.
void keep_backend_scale() {
    if (!s_netplay_sw_gpu_locked && !s_netplay_sim_native_scale) g_video_scale = gr_scale();
}

// Ends in one of three states: OpenGL with the CPU frames locked to 1x (netplay or dual mode),
// OpenGL at the backend's own scale, or backend 0 with g_gl_active false, which makes
// setup_windowed build SDL's renderer.
void setup_opengl(const char *argv0, bool netplay) {
    startup_video_match_display(sdl_window);
    // A context only under the OpenGL table: with software selected in its
    // place (no table), the run goes on as after a failed init, on the
    // software present path.
    g_gl_active = false;
    if (gr_backend() == 1) {
        gl_renderer_set_swap_interval(present_effective_swap_interval());
        g_gl_active = gl_renderer_init_context(sdl_window) != 0;
    }
    // Needs the live context, so it follows the init. The answer is dropped: a run without its
    // artwork goes on.
    if (g_gl_active && !g_bezel_path.empty()) frontend_load_bezel(g_bezel_path, argv0);
    if (g_gl_active) {
        // Dual mode may already be on without netplay, and then gets the same treatment. The last
        // two flags make presentation_locked() true, which holds the later staging buffer at 1x.
        if (netplay || gl_renderer_cpu_auth_dual()) {
            gl_renderer_set_cpu_auth_dual(1);
            g_gl_fbo_present = 1;
            s_netplay_gl_present = 1;
            s_netplay_sim_native_scale = 1;
        } else {
            keep_backend_scale();
        }
    } else {
        // The backend is switched first, so that keep_backend_scale() below reads the scale with
        // the software table selected.
        gr_set_backend(0);
        gl_renderer_set_cpu_auth_dual(0);
        g_gl_fbo_present = 0;
        s_netplay_gl_present = 0;
        if (netplay) {
            gr_set_scale(1);
            s_netplay_sim_native_scale = 1;
        } else {
            keep_backend_scale();
        }
    }
    // Turns the period into a rate: 20 ms gives 50 Hz. A period of 0 means uncapped and would
    // divide by zero, so 59.94 stands in.
    const double guest_hz = g_frame_period_ms > 0.0 ? 1000.0 / g_frame_period_ms : 59.94;
    gl_renderer_set_interpolation(g_frame_interpolation, g_frame_interpolation_blend, g_host_refresh_hz,
                                  double(g_frame_interpolation_fps), guest_hz);
    gl_renderer_set_interpolation_source(g_frame_interpolation_source);
}

void setup_vulkan() {
    // Vulkan objects only under the Vulkan table: with software selected in
    // its place (no table), the run goes on as after a failed init.
    g_vk_active = false;
    if (gr_backend() == 2) {
        vk_renderer_set_present_mode(present_effective_swap_interval());
        g_vk_active = vk_renderer_init_context(sdl_window) != 0;
    }
    // Covers both a failed init and a table that was not Vulkan to begin with. The scale is read
    // back afterwards, from whichever backend remained.
    if (!g_vk_active) gr_set_backend(0);
    keep_backend_scale();
}

SDL_Renderer *create_renderer(bool vsync) {
    SDL_Renderer *renderer = SDL_CreateRenderer(sdl_window, nullptr);
    // The result is not checked: a renderer that refuses vsync is still returned and used.
    if (renderer && vsync) SDL_SetRenderVSync(renderer, 1);
    return renderer;
}

// SDL's 2D renderer with its letterboxed logical presentation; false after
// its failure line.
bool setup_sdl_renderer() {
    SDL_Renderer *renderer = create_renderer(present_effective_swap_interval() != 0);
    if (!renderer) renderer = create_renderer(false);
    if (!renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        return false;
    }
    sdl_renderer = renderer;
    const int s = presentation_locked() ? 1 : g_video_scale;
    // The height is 480 lines times the scale and the width follows the aspect in integer
    // arithmetic: scale 2 at 16:9 gives 2 x 16 x 480 / 9 = 1706 by 960. Without a valid
    // denominator it is 640 per scale step, which is 4:3.
    g_logical_w = g_video_aspect_den > 0 ? s * g_video_aspect_num * 480 / g_video_aspect_den : 640 * s;
    SDL_SetRenderLogicalPresentation(renderer, g_logical_w, s * 480, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    return true;
}

// The order matters: hints, SDL, input and audio, then the window, then the backend that draws
// into it, and the software objects only once it is known that no GPU backend started. A false
// answer undoes nothing, so what was created before the failure stays in the globals.
bool setup_windowed(StartupValues &v) {
    const char *argv0 = v.argc > 0 && v.argv ? v.argv[0] : nullptr;
    const bool netplay = v.netplay.enabled != 0;
    set_hints();
    if ((SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) & (SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) == 0 &&
        !SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    setup_input(v, argv0);
    audio_output_open(g_audio_freq, false);

    const SDL_WindowFlags flags = window_flags();
    const FrontendWindowSize size = window_size_for_display();
    sdl_window = SDL_CreateWindow(v.window_title.c_str(), size.width, size.height, flags);
    if (!sdl_window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    psx_apply_window_icon(sdl_window, argv0);
    // Needs the window, and precedes the backend set-up, which asks for the effective swap
    // interval and hands g_host_refresh_hz to the interpolation.
    refresh_host_display_cadence(1, 1);

    if (g_video_renderer == STARTUP_RENDERER_OPENGL) setup_opengl(argv0, netplay);
    if (g_video_renderer == STARTUP_RENDERER_VULKAN) setup_vulkan();
    // Named from the active flags and not from the setting, so a run that fell back is recorded as
    // software.
    latency_ring_set_backend(g_vk_active ? "vulkan" : g_gl_active ? "opengl" : "software");
    latency_ring_set_present_mode(present_effective_swap_interval());

    const bool software = !g_gl_active && !g_vk_active;
    if (software && !setup_sdl_renderer()) return false;
    // Capped at 4 even for larger scales: 4 x 4 x 368640 = 5898240 pixels. The product is taken in
    // 64 bits.
    const int c = presentation_locked() ? 1 : std::min(g_video_scale, 4);
    if (!ensure_sdl_pixel_buf_capacity(uint64_t(c) * uint64_t(c) * kStagingPixels)) {
        std::fprintf(stderr, "failed to allocate %dx staging buffer\n", c);
        return false;
    }
    if (software) {
        const int s = presentation_locked() ? 1 : g_video_scale;
        // Answers 0 on success, the reverse of the buffer call above.
        if (ensure_sdl_present_texture(640 * s, 576 * s) != 0) {
            std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
            return false;
        }
    }
    std::fputs(frontend_present_cadence_line(frontend_present_cadence_inputs()).c_str(), stdout);
    std::fflush(stdout);
    return true;
}

// The whole file at path when it is a regular file of at most max bytes;
// false otherwise. Opened without blocking, so a FIFO or a device named in
// its place never holds the start-up.
bool read_regular_file(const fs::path &path, off_t max, std::vector<unsigned char> &out) {
    // O_NOCTTY keeps a terminal named here from becoming the controlling one; O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // Checks the open descriptor, not the path, so the file tested is the file read even if the
    // name is replaced meanwhile. An empty file is refused too.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= max;
    if (ok) {
        out.resize(size_t(info.st_size));
        size_t done = 0;
        // A read may return less than asked, so it continues from the bytes done and retries after
        // a signal. End of file before the measured size means the file shrank and fails the load,
        // leaving out partly filled; bytes added since fstat are ignored.
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// Worked example: configured 1920 at 16:9 with 1366 x 728 usable. The width is cut to 1366, whose
// height 768 does not fit, so it becomes 728 x 16 / 9 = 1294 and the height 727.
FrontendWindowSize frontend_window_size(int configured, int num, int den, const SDL_Rect *usable) {
    // One bad value replaces both, since half an aspect means nothing; it also keeps zero out of
    // the divisions below.
    if (num <= 0 || den <= 0) num = 4, den = 3;
    int w = 0;
    if (usable && usable->w > 0 && usable->h > 0) {
        // 1080 usable lines give 3, so 720 lines; 1440 give 4. Plain division would give 1 or 0
        // below 720 lines, hence the fixed 2.
        const int m = usable->h < 720 ? 2 : usable->h / 360;
        w = configured > 0 ? std::max(kMinWindowWidth, configured) : std::max(kMinWindowWidth, m * 240 * num / den);
        // Comes after the 640 minimum and wins over it: on a narrower display the window is below
        // 640.
        w = std::min(w, usable->w);
        if (den * w / num > usable->h) w = usable->h * num / den;
    } else {
        w = configured > 0 ? std::max(kMinWindowWidth, configured) : std::max(kMinWindowWidth, 2 * 240 * num / den);
    }
    // The height is derived from the final width, and truncation can cost a line: 853 at 16:9
    // gives 479.
    return {w, den * w / num};
}

FrontendDeadZones frontend_dead_zones(int global, int player) {
    FrontendDeadZones z;
    z.global = global < 0 ? kDefaultDeadZone : clamp_dead_zone(global);
    // Falls back to the global zone already resolved and clamped. Zero counts as configured and
    // gives no dead zone.
    z.player = player < 0 ? z.global : clamp_dead_zone(player);
    return z;
}

// A snapshot of globals that the window and backend set-up may change, so setup_windowed takes it
// at its end.
PresentCadenceInputs frontend_present_cadence_inputs() {
    PresentCadenceInputs in;
    in.vsync_owns = present_vsync_owns_cadence() != 0;
    in.frame_period_ms = g_frame_period_ms;
    in.host_refresh_hz = g_host_refresh_hz;
    in.wall_clock_forced = g_video_vsync == 0 || g_frame_interpolation != 0 || g_netplay_vsync_forced_off != 0;
    in.driver_unreliable = host_driver_vsync_unreliable() != 0;
    return in;
}

std::string frontend_present_cadence_line(const PresentCadenceInputs &in) {
    // The longest form is about 100 characters with ordinary numbers. snprintf would cut a longer
    // one and lose its line end.
    char line[192];
    // The first match wins. With a 16.6833 ms period, nothing forced, a reliable driver and a 144
    // Hz panel, the checks fall through to the line naming the panel rate.
    if (in.vsync_owns)
        std::snprintf(line, sizeof line,
                      "tolvane: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                      in.host_refresh_hz, in.frame_period_ms);
    else if (in.frame_period_ms <= 0.0)
        std::snprintf(line, sizeof line, "tolvane: present cadence: uncapped (no pacer, no vsync)\n");
    else if (in.wall_clock_forced)
        std::snprintf(line, sizeof line, "tolvane: present cadence: wall-clock pacer (%.4f ms/frame)\n",
                      in.frame_period_ms);
    else if (in.driver_unreliable)
        std::snprintf(line, sizeof line,
                      "tolvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off under WSL\n",
                      in.frame_period_ms);
    else if (in.host_refresh_hz > 0.0)
        std::snprintf(line, sizeof line,
                      "tolvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                      in.frame_period_ms, in.host_refresh_hz);
    else
        std::snprintf(line, sizeof line,
                      "tolvane: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh "
                      "unknown)\n",
                      in.frame_period_ms);
    return line;
}

bool frontend_load_bezel(const std::string &path, const char *argv0) {
    fs::path file(path);
    if (file.is_relative()) {
        std::error_code ec;
        // On an error this yields an empty path, which then fails to open and ends in the "not
        // loaded" line.
        file = fs::absolute(exe_dir_from_argv(argv0) / file, ec);
    }
    std::vector<unsigned char> bytes;
    bool loaded = false;
    int width = 0, height = 0, channels = 0;
    if (read_regular_file(file, kMaxBezelBytes, bytes)) {
        // The final 4 forces four channels whatever the file holds; the channels variable receives
        // the file's own count and is not used.
        stbi_uc *pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
        if (pixels) {
            // The pixels are freed right after this call, so the renderer must be done with them
            // when it returns.
            loaded = width > 0 && height > 0 && gl_renderer_set_bezel(pixels, width, height) != 0;
            stbi_image_free(pixels);
        }
    }
    if (loaded)
        std::printf("tolvane: bezel artwork %dx%d from %s\n", width, height, file.c_str());
    else
        std::printf("tolvane: bezel artwork not loaded: %s\n", file.c_str());
    return loaded;
}

bool frontend_setup(StartupValues &values) {
    bool ok = true;
    if (g_headless) {
        audio_output_open(g_audio_freq, true);
        std::printf("tolvane: headless frontend enabled\n");
        std::fflush(stdout);
    } else {
        ok = setup_windowed(values);
    }
    // Registered last and only on success, so this set-up never lets a vblank reach the host frame
    // while the window or its renderer is half built.
    if (ok) gpu_set_vblank_callback(sdl_vblank_present);
    return ok;
}

// Tears down from the inside out: the GPU renderers while their window still exists, then texture,
// renderer and window. SDL_DestroyRenderer also frees its textures, so destroying the texture
// after it would touch freed memory. Clearing the pointers, flags and sizes makes a second call
// harmless. SDL itself and the audio output stay up.
void frontend_close_window() {
    if (g_gl_active) gl_renderer_shutdown();
    if (g_vk_active) vk_renderer_shutdown();
    g_gl_active = g_vk_active = false;
    SDL_DestroyTexture(sdl_texture);
    SDL_DestroyRenderer(sdl_renderer);
    SDL_DestroyWindow(sdl_window);
    sdl_texture = nullptr;
    sdl_texture_width = sdl_texture_height = 0;
    sdl_renderer = nullptr;
    sdl_window = nullptr;
    // The buffer must therefore come from the malloc family, wherever it is grown.
    std::free(sdl_pixel_buf);
    sdl_pixel_buf = nullptr;
    sdl_pixel_buf_capacity = 0;
}
