// The renderers side by side, in two tables, with the CPU model, the core
// count and each hardware renderer's driver string (on llvmpipe every
// figure is a CPU-only figure).
//
// Backend rates, in the form of gpu_raster_bench: fixed primitive lists
// driven through the gr_ forwarders after gr_set_backend, flat and
// raw-textured rectangles and triangles of 64x64 and 32x32, triangles of
// 16x16 and semi-transparent textured sprites, in console megapixels (the
// pixels at 1x) and primitives per second. The primitives lie left of the
// texture page and above its CLUT, so no draw reads what an earlier one
// wrote (that is the coherence's cost, not the fill rate's). A trial is a
// number of passes over the list, calibrated on one pass, and ends by
// making the CPU copy current through the table (gr_vram_read), so the
// GPU's work is counted; the best of three trials is printed.
//
// Whole frames, in the form of system_bench: one child process per row
// runs the translated demo from its disc as psx-headless-demo runs it
// (headless_run_here, with its units linked here) with --present in a
// window of 320 x 240 times the scale under SDL's offscreen driver, unpaced. Over host
// frames kFirst to kFirst + span (the boot left out) it measures frames
// per second and the milliseconds per frame spent in present_host_frame
// (its symbol wrapped). The default span, frames 120 to 180, ends where
// the demo's headless run slows to about 20 frames a second under every
// renderer and without a present (the devices' stepping, not the drawing,
// takes the time from about frame 180 on); a longer span shows that.
//
// Targets: OpenGL at 1x presents the demo at 60 frames per second or more;
// on 8 cores or more, OpenGL at 4x fills primitives of 32x32 and larger at
// least as fast as the software renderer at 4x. The same two for Vulkan.
//
// Vulkan's rows need an X server (Debian 12's Mesa offers no headless
// surface): its contexts are made on SDL's x11 driver, its frames children
// present in an x11 window, and without a reachable server (DISPLAY unset
// or not answering) its rows are printed as skipped. Its device name is
// printed with the other drivers (lavapipe's figures are CPU-only too).
//
// A renderer is one row of kRenderers: its backend id, its --renderer
// word, its scales and how a context for it is made and ended.
//
// Usage: renderer_bench [seconds per class, default 0.6] [frames in the span, default 60]
//                       [rates|frames|both] [column, as "opengl 4x": that one alone]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include "bench/bench_machine.h"
#include "gpu/gpu_render.h"
#include "renderers/gl_renderer.h"
#include "renderers/vk_renderer_internal.h"
#include "tools/headless/headless_disc.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

// The renderer's start-up lines go to /dev/null while a context is made.
struct Quiet {
    Quiet() {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

// ---- the renderers ---------------------------------------------------------------------

uint16_t g_bench_vram[1024 * 512];

bool software_start(int scale) {
    gr_set_backend(0);
    gr_set_scale(scale);
    gr_init(g_bench_vram);
    return gr_backend() == 0 && gr_scale() == scale;
}
void software_stop() { gr_set_scale(1); }
std::string software_driver() { return ""; }

// OpenGL as the program's bring-up makes it: core profile 3.3, double
// buffered, 8 stencil bits, on a hidden window of the offscreen driver.
SDL_Window *s_gl_window = nullptr;
std::string s_gl_driver;

bool video_start() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO)) return true;
    std::fprintf(stderr, "renderer_bench: SDL video did not start (%s)\n", SDL_GetError());
    return false;
}

bool opengl_start(int scale) {
    if (!video_start()) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s_gl_window = SDL_CreateWindow("renderer_bench", 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_gl_window) {
        std::fprintf(stderr, "renderer_bench: no OpenGL window (%s)\n", SDL_GetError());
        return false;
    }
    int ok = 0;
    {
        Quiet quiet;
        gr_set_backend(1);
        gr_set_scale(scale);
        gr_init(g_bench_vram);
        ok = gr_backend() == 1 && gl_renderer_init_context(s_gl_window);
    }
    if (!ok) {
        std::fprintf(stderr, "renderer_bench: the OpenGL renderer did not start at %dx\n", scale);
        return false;
    }
    using GetString = const GLubyte *(*)(GLenum);
    const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte *name = get ? get(GL_RENDERER) : nullptr;
    s_gl_driver = name ? reinterpret_cast<const char *>(name) : "unknown";
    return gr_scale() == scale;
}

void opengl_stop() {
    gl_renderer_shutdown();
    if (s_gl_window) SDL_DestroyWindow(s_gl_window);
    s_gl_window = nullptr;
    gr_set_backend(0);
}

std::string opengl_driver() { return s_gl_driver; }

// Vulkan as the program's bring-up makes it, on a hidden Vulkan window of
// SDL's x11 driver (the video subsystem moves there from the offscreen
// driver once; the rows after it are Vulkan's).
SDL_Window *s_vk_window = nullptr;
std::string s_vk_device;

bool x11_video() {
    const char *now = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (now && std::strcmp(now, "x11") == 0) return true;
    // Every reference to the subsystem goes, so it starts again on x11.
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_VIDEO); i++) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL keeps the driver its environment named first unless overridden.
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "x11", SDL_HINT_OVERRIDE);
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    now = SDL_GetCurrentVideoDriver();
    return now && std::strcmp(now, "x11") == 0;
}

// An X server answers on DISPLAY.
bool x_server_reachable() {
    const char *d = std::getenv("DISPLAY");
    if (!d || !d[0]) return false;
    static int s_known = -1;
    if (s_known < 0) s_known = x11_video() ? 1 : 0;
    return s_known == 1;
}

bool vulkan_start(int scale) {
    if (!x_server_reachable() || !x11_video()) return false;
    s_vk_window = SDL_CreateWindow("renderer_bench", 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (!s_vk_window) return false;
    int ok = 0;
    {
        Quiet quiet;
        gr_set_backend(2);
        gr_set_scale(scale);
        gr_init(g_bench_vram);
        ok = gr_backend() == 2 && vk_renderer_init_context(s_vk_window);
    }
    if (!ok) {
        std::fprintf(stderr, "renderer_bench: the Vulkan renderer did not start at %dx\n", scale);
        return false;
    }
    VkPhysicalDeviceProperties props{};
    vkr::p_vkGetPhysicalDeviceProperties(vkr::s_phys, &props);
    s_vk_device = props.deviceName;
    return gr_scale() == scale;
}

void vulkan_stop() {
    vk_renderer_shutdown();
    if (s_vk_window) SDL_DestroyWindow(s_vk_window);
    s_vk_window = nullptr;
    gr_set_backend(0);
}

std::string vulkan_driver() { return s_vk_device; }

struct Renderer {
    const char *name;  // also the runner's --renderer word
    int id;            // gr_set_backend
    std::vector<int> scales;
    bool (*start)(int scale);  // selected, scaled and initialised on g_bench_vram
    void (*stop)();
    std::string (*driver)();  // the driver's name once started; empty for none
};

const Renderer kRenderers[] = {
    {"software", 0, {1, 4}, software_start, software_stop, software_driver},
    {"opengl", 1, {1, 4, 8}, opengl_start, opengl_stop, opengl_driver},
    {"vulkan", 2, {1, 4}, vulkan_start, vulkan_stop, vulkan_driver},
};

// ---- backend rates ---------------------------------------------------------------------

struct Tri {
    int x[3], y[3], u[3], v[3];
    uint16_t c;
};

struct Rect {
    int x, y, w, h, u, v;
    uint16_t c;
};

// Left of the texture page (x 640) and above the CLUT (y 480).
constexpr int kAreaW = 640, kAreaH = 480;

// Triangles whose bounding box is about `size` pixels on a side.
std::vector<Tri> make_tris(int count, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, kAreaW - 1 - size), py(0, kAreaH - 1 - size), d(0, size);
    std::uniform_int_distribution<int> uv(0, 63), col(0, 0x7FFF);
    std::vector<Tri> out;
    while (int(out.size()) < count) {
        Tri t;
        const int bx = px(rng), by = py(rng);
        for (int i = 0; i < 3; ++i) {
            t.x[i] = bx + d(rng);
            t.y[i] = by + d(rng);
            t.u[i] = std::min(255, t.x[i] - bx + uv(rng));
            t.v[i] = std::min(255, t.y[i] - by + uv(rng));
        }
        t.c = uint16_t(col(rng));
        const long area = long(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - long(t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        if (std::labs(area) < size * size / 4) continue;  // no slivers
        out.push_back(t);
    }
    return out;
}

std::vector<Rect> make_rects(int count, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, kAreaW - size), py(0, kAreaH - size), uv(0, 255 - size),
        col(0, 0x7FFF);
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i) out.push_back({px(rng), py(rng), size, size, uv(rng), uv(rng), uint16_t(col(rng))});
    return out;
}

// A 4-bit texture page at x 640, y 0 and its CLUT at (0, 480): every texel
// opaque, bit 15 set in the CLUT when semi-transparent.
constexpr uint16_t kPage4 = 640 / 64;
constexpr uint16_t kClutX = 0, kClutY = 480;

void load_texture(bool semi) {
    std::mt19937 rng(7);
    std::vector<uint16_t> page(64 * 256), clut(16);
    for (uint16_t &w : page) w = uint16_t(rng());
    for (int i = 0; i < 16; ++i) clut[size_t(i)] = uint16_t(((0x1234 * (i + 1)) & 0x7FFF) | (semi ? 0x8000 : 0) | 1);
    gr_vram_transfer_in(640, 0, 64, 256, page.data());
    gr_vram_transfer_in(kClutX, kClutY, 16, 1, clut.data());
}

void reset_state(bool raw, bool semi) {
    gr_set_draw_area(0, 0, 1023, 511);
    gr_set_draw_offset(0, 0);
    gr_set_semi_transparency(semi ? 1 : 0, 0);
    gr_set_mask_bits(0, 0);
    gr_set_texture_window(0);
    gr_set_color_modulation(128, 128, 128, raw ? 1 : 0);
}

struct Class {
    std::string name;
    int size;
    bool fill_bound;  // 32x32 and larger: in the verdict
    bool semi;
    int n;
    std::function<void(int)> draw;
    long pixels;  // console pixels of one pass
};

// The pixels of a pass, counted on the software renderer at 1x with flat
// primitives of the same shapes (every texel is opaque), each drawn alone
// into a cleared VRAM and counted inside its bounds.
long count_tri_pixels(const std::vector<Tri> &tris) {
    long total = 0;
    std::memset(g_bench_vram, 0, sizeof g_bench_vram);
    for (const Tri &t : tris) {
        gr_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x7FFF);
        const int x0 = std::min({t.x[0], t.x[1], t.x[2]}), x1 = std::max({t.x[0], t.x[1], t.x[2]});
        const int y0 = std::min({t.y[0], t.y[1], t.y[2]}), y1 = std::max({t.y[0], t.y[1], t.y[2]});
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint16_t &p = g_bench_vram[y * 1024 + x];
                total += p != 0;
                p = 0;
            }
    }
    return total;
}

std::vector<Class> make_classes() {
    software_start(1);
    reset_state(false, false);
    std::vector<Class> out;
    for (int size : {64, 32, 16}) {
        const int n = 2048 * 1024 / (size * size) + 256;
        const auto tris = std::make_shared<std::vector<Tri>>(make_tris(n, size, 1234u + unsigned(size)));
        const auto rects = std::make_shared<std::vector<Rect>>(make_rects(n, size, 99u + unsigned(size)));
        const long tri_pixels = count_tri_pixels(*tris), rect_pixels = long(n) * size * size;
        char at_text[16];
        std::snprintf(at_text, sizeof at_text, " %dx%d", size, size);
        const std::string at = at_text;
        const bool fill = size >= 32;
        out.push_back({"flat triangles" + at, size, fill, false, n,
                       [tris](int i) {
                           const Tri &t = (*tris)[size_t(i)];
                           gr_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.c);
                       },
                       tri_pixels});
        out.push_back({"raw-textured triangles" + at, size, fill, false, n,
                       [tris](int i) {
                           const Tri &t = (*tris)[size_t(i)];
                           gr_draw_textured_triangle(t.x[0], t.y[0], t.u[0], t.v[0], t.x[1], t.y[1], t.u[1], t.v[1],
                                                     t.x[2], t.y[2], t.u[2], t.v[2], kClutX, kClutY, kPage4);
                       },
                       tri_pixels});
        if (!fill) continue;  // 16x16: triangles only
        out.push_back({"flat rectangles" + at, size, fill, false, n,
                       [rects](int i) {
                           const Rect &r = (*rects)[size_t(i)];
                           gr_draw_flat_rect(r.x, r.y, r.w, r.h, r.c);
                       },
                       rect_pixels});
        out.push_back({"raw-textured rectangles" + at, size, fill, false, n,
                       [rects](int i) {
                           const Rect &r = (*rects)[size_t(i)];
                           gr_draw_textured_rect(r.x, r.y, r.w, r.h, r.u, r.v, kClutX, kClutY, kPage4);
                       },
                       rect_pixels});
        out.push_back({"semi-transparent sprites" + at, size, fill, true, n,
                       [rects](int i) {
                           const Rect &r = (*rects)[size_t(i)];
                           gr_draw_textured_rect(r.x, r.y, r.w, r.h, r.u, r.v, kClutX, kClutY, kPage4);
                       },
                       rect_pixels});
    }
    software_stop();
    return out;
}

// Passes of the list, then the CPU copy made current; seconds taken.
double timed_passes(const Class &c, long passes) {
    const auto start = clock_type::now();
    for (long p = 0; p < passes; ++p)
        for (int i = 0; i < c.n; ++i) c.draw(i);
    (void)gr_vram_read(0, 0);
    return since(start);
}

// Console megapixels per second, the best of three calibrated trials.
double measure(const Class &c, double seconds) {
    static const std::vector<uint16_t> cleared(size_t(1024) * 512, 0);
    gr_vram_transfer_in(0, 0, 1024, 512, cleared.data());
    const bool raw = c.name.find("raw-textured") != std::string::npos;
    reset_state(raw, c.semi);
    load_texture(c.semi);
    (void)gr_vram_read(0, 0);
    const double one = std::max(1e-6, timed_passes(c, 1));
    const long passes = std::max(1L, long(seconds / 3 / one));
    double best = 0;
    for (int trial = 0; trial < 3; ++trial)
        best = std::max(best, double(c.pixels) * double(passes) / timed_passes(c, passes) / 1e6);
    reset_state(false, false);
    return best;
}

struct Column {
    const Renderer *r;
    int scale;
    std::string label;  // "opengl 4x"
};

// Mpixel/s of every class on every renderer and scale, by column label.
std::map<std::string, std::vector<double>> s_rates;

bool run_rates(const std::vector<Class> &classes, const std::vector<Column> &columns, double seconds) {
    for (const Column &col : columns) {
        if (col.r->id == 2 && !x_server_reachable()) {
            std::printf("%-12s skipped: no X server\n", col.label.c_str());
            continue;
        }
        if (!col.r->start(col.scale)) {
            col.r->stop();
            std::printf("%-12s did not start: left out\n", col.label.c_str());
            continue;
        }
        std::vector<double> &rates = s_rates[col.label];
        for (const Class &c : classes) rates.push_back(measure(c, seconds));
        col.r->stop();
    }
    std::printf("\n== backend rates: console megapixels and primitives per second ==\n");
    std::printf("%-38s", "class (pixels per primitive)");
    for (const Column &col : columns) std::printf(" | %-20s", col.label.c_str());
    std::printf("\n");
    for (size_t k = 0; k < classes.size(); ++k) {
        const Class &c = classes[k];
        char head[64];
        std::snprintf(head, sizeof head, "%s (%.0f)", c.name.c_str(), double(c.pixels) / c.n);
        std::printf("%-38s", head);
        for (const Column &col : columns) {
            const auto it = s_rates.find(col.label);
            if (it == s_rates.end() || it->second.size() <= k) {
                std::printf(" | %-20s", "-");
                continue;
            }
            const double mpix = it->second[k];
            char cell[48];
            std::snprintf(cell, sizeof cell, "%7.1f Mpx %6.3f Mp", mpix, mpix * c.n / double(c.pixels));
            std::printf(" | %-20s", cell);
        }
        std::printf("\n");
    }
    std::printf("(Mpx: console megapixels a second; Mp: millions of primitives a second)\n");
    return true;
}

// ---- whole frames ----------------------------------------------------------------------

constexpr uint64_t kFirst = 120;  // the demo runs by then
constexpr int kChildSeconds = 300;

struct Figures {
    uint64_t frames = 0;
    double wall_s = 0;
    double present_s = 0;  // inside present_host_frame
};

int s_pipe = -1;
uint64_t s_last = 0;
bool s_counting = false;
Figures s_figures;
clock_type::time_point s_start;

void frame_hook(uint64_t frame) {
    if (frame == kFirst) {
        s_start = clock_type::now();
        s_counting = true;
    } else if (frame == s_last) {
        s_figures.frames = s_last - kFirst;
        s_figures.wall_s = since(s_start);
        (void)!write(s_pipe, &s_figures, sizeof s_figures);
        _exit(0);
    }
}

}  // namespace

// The present, timed (a C++ function: its symbol is the mangled name).
extern "C" void __real__Z18present_host_framev();
extern "C" void __wrap__Z18present_host_framev() {
    const auto t0 = clock_type::now();
    __real__Z18present_host_framev();
    if (s_counting) s_figures.present_s += since(t0);
}

namespace {

// One child: the demo from its disc through psx-headless-demo's machine.
// It runs in a scratch folder, which the parent removes after it.
[[noreturn]] void frames_child(const Column &col, uint64_t span, const char *scratch) {
    if (chdir(scratch) != 0) _exit(3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("SDL_VIDEO_DRIVER", col.r->id == 2 ? "x11" : "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(5);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(6);
    static HeadlessDiscBoot boot = headless_read_disc_boot(PSX_DEMO_DISC, 2u << 20);
    if (!boot.exe) _exit(7);
    static HeadlessOptions o;
    o.disc = PSX_DEMO_DISC;
    o.discs = {PSX_DEMO_DISC};
    o.renderer = col.r->id;
    o.scale = col.scale;
    o.present = true;
    o.window_w = 320 * col.scale;
    o.window_h = 240 * col.scale;
    s_last = kFirst + span;
    o.frames = s_last + 1;
    o.frames_given = true;
    o.frame_hook = frame_hook;
    alarm(kChildSeconds);
    headless_run_here(o, PSX_KIT_BIOS_PATH, backend, std::nullopt, boot.exe);
    _exit(4);  // the run ended before the span did
}

bool frames_row(const Column &col, uint64_t span, Figures *out, int *status) {
    char scratch[] = "/tmp/renderer_bench_XXXXXX";
    int fds[2];
    if (!mkdtemp(scratch)) return false;
    if (pipe(fds) != 0) {
        rmdir(scratch);
        return false;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        s_pipe = fds[1];
        frames_child(col, span, scratch);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = pid < 0 ? 0 : read(fds[0], &f, sizeof f);
    close(fds[0]);
    if (pid > 0) waitpid(pid, status, 0);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    if (n != ssize_t(sizeof f)) return false;
    *out = f;
    return true;
}

std::map<std::string, Figures> s_frames;
std::map<std::string, int> s_frames_status;  // rows that ended without figures

// Every row's child, before this process starts SDL or a context of its own.
void collect_frames(const std::vector<Column> &columns, uint64_t span) {
    const char *display = std::getenv("DISPLAY");
    for (const Column &col : columns) {
        // Vulkan's children need an X server (checked properly once the
        // rows are printed).
        if (col.r->id == 2 && (!display || !display[0])) continue;
        Figures f;
        int status = 0;
        if (frames_row(col, span, &f, &status))
            s_frames[col.label] = f;
        else
            s_frames_status[col.label] = status;
    }
}

void print_frames(const std::vector<Column> &columns, uint64_t span) {
    std::printf("\n== whole frames: the translated demo from its disc, --present in a window of 320 x 240 times the scale "
                "(offscreen driver, x11 for Vulkan, unpaced), host frames %llu..%llu ==\n",
                (unsigned long long)kFirst, (unsigned long long)(kFirst + span));
    std::printf("%-14s %10s %18s\n", "renderer", "frames/s", "present ms/frame");
    for (const Column &col : columns) {
        const auto it = s_frames.find(col.label);
        if (col.r->id == 2 && it == s_frames.end() && !x_server_reachable()) {
            std::printf("%-14s skipped: no X server\n", col.label.c_str());
            continue;
        }
        if (it == s_frames.end()) {
            std::printf("%-14s ended without figures (status 0x%x)\n", col.label.c_str(),
                        s_frames_status[col.label]);
            continue;
        }
        const Figures &f = it->second;
        std::printf("%-14s %10.1f %18.3f\n", col.label.c_str(), double(f.frames) / f.wall_s,
                    f.present_s * 1e3 / double(f.frames));
    }
}

// ---- the verdict -----------------------------------------------------------------------

void verdict(const std::vector<Class> &classes, bool rates, bool frames) {
    std::printf("\n== targets ==\n");
    for (const char *hw : {"opengl", "vulkan"}) {
        const std::string name = hw;
        if (frames) {
            const auto it = s_frames.find(name + " 1x");
            if (it == s_frames.end()) {
                std::printf("%s 1x whole frames: no figure\n", hw);
            } else {
                const double fps = double(it->second.frames) / it->second.wall_s;
                std::printf("%s 1x presents the demo at %.1f frames/s (target 60 or more): %s\n", hw, fps,
                            fps >= 60 ? "met" : "MISSED");
            }
        }
        if (rates) {
            const auto hw_rates = s_rates.find(name + " 4x"), sw = s_rates.find("software 4x");
            if (hw_rates == s_rates.end() || sw == s_rates.end()) {
                std::printf("%s 4x against software 4x: no figures\n", hw);
                continue;
            }
            double worst = 1e9;
            std::string worst_name;
            for (size_t k = 0; k < classes.size() && k < hw_rates->second.size() && k < sw->second.size(); ++k) {
                if (!classes[k].fill_bound) continue;
                const double ratio = hw_rates->second[k] / sw->second[k];
                if (ratio < worst) {
                    worst = ratio;
                    worst_name = classes[k].name;
                }
            }
            const unsigned cores = std::thread::hardware_concurrency();
            std::printf("%s 4x against software 4x on 32x32 and larger: slowest %s at %.2fx "
                        "(target 1x or more%s): %s\n",
                        hw, worst_name.c_str(), worst, cores >= 8 ? "" : ", on 8 cores or more",
                        cores < 8 ? "not held on fewer than 8 cores" : worst >= 1.0 ? "met" : "MISSED");
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.6;
    const uint64_t span = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 60;
    const std::string only = argc > 3 ? argv[3] : "both";
    const std::string column = argc > 4 ? argv[4] : "";
    std::vector<Column> columns;
    for (const Renderer &r : kRenderers)
        for (int s : r.scales) {
            const std::string label = std::string(r.name) + " " + std::to_string(s) + "x";
            if (column.empty() || label == column) columns.push_back({&r, s, label});
        }
    if (seconds <= 0 || span == 0 || (only != "rates" && only != "frames" && only != "both") || columns.empty()) {
        std::fprintf(stderr, "usage: renderer_bench [seconds per class] [frames in the span] [rates|frames|both] "
                             "[column, as \"opengl 4x\"]\n");
        return 2;
    }

    const bool rates = only != "frames", frames = only != "rates";
    if (frames) collect_frames(columns, span);

    std::printf("renderer_bench: cpu %s, %u cores\n", bench_cpu_model().c_str(), std::thread::hardware_concurrency());
    // The drivers' names, from a context at 1x.
    for (const Renderer &r : kRenderers) {
        if (r.id == 2 && !x_server_reachable()) {
            std::printf("%s: skipped, no X server\n", r.name);
            continue;
        }
        if (!r.start(1)) {
            r.stop();
            std::printf("%s: did not start\n", r.name);
            continue;
        }
        const std::string d = r.driver();
        r.stop();
        if (!d.empty()) std::printf("%s driver: %s\n", r.name, d.c_str());
    }
    const std::vector<Class> classes = make_classes();
    if (rates) run_rates(classes, columns, seconds);
    if (frames) print_frames(columns, span);
    verdict(classes, rates, frames);
    return 0;
}
