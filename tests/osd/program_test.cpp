// The overlays in the program, end to end: a child runs the program's
// start-up on the machine tour's disc that runs until stopped, with the
// tour's game.toml, windowed under SDL's offscreen video driver with the
// software renderer. Every frame the present path hands to SDL is read back
// first (the present seam's SDL_RenderPresent, wrapped), and the overlays
// are looked for in what was read: past host frame 120 a thread of the
// child presses F7 and the save-state menu covers the window (its header
// band and the gold title's font pixels); Escape closes it, and the toast
// "Save states closed" stands at the margin, every font pixel where the
// text image has it; Keypad minus brings the volume bar against the right
// edge, lit to 95, and the master volume is 95. The program keeps running;
// the test stops it.
//
// Positions are worked out from the target the overlays are drawn for (the
// renderer's logical presentation) and mapped through the rectangle SDL
// shows it in, so the window's size does not matter. Each sample is taken at
// the middle of a 2x2 block of one colour in the overlay's image, where the
// rounding of the nearest scaling cannot reach another image pixel.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_frame.h"
#include "host/present_seams.h"
#include "host/startup_globals.h"
#include "state/osd.h"
#include "state/overlay_font.h"
#include "tests/support/program_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint64_t kPressFrame = 120;
// Generous for the sanitizer build on a busy machine; the run takes about
// 2 s in a release build.
constexpr int kChildSeconds = 170;
constexpr auto kRunLimit = 150s;
constexpr auto kStepWait = 20s;

constexpr uint32_t kBand = 0x171B25u, kGold = 0xFFD24Du;
constexpr uint32_t kDark = 0x202020u, kWhite = 0xFFFFFFu, kBarFrame = 0xE0E0E0u;
constexpr const char *kTitle = "SAVE STATES";
constexpr int kTitleX = 24, kTitleY = 14, kBandRows = 47;
constexpr const char *kClosed = "Save states closed";
constexpr int kVolumeAfter = 95;

// ---- in the child -----------------------------------------------------------------

void mark(const std::string &what) {
    std::fprintf(stderr, "osd test: %s\n", what.c_str());
    std::fflush(stderr);
}

// One frame as read back: the screen's pixels as 0xRRGGBB, the overlays'
// target (the logical presentation, as state/osd.cpp takes it) and the
// rectangle of the screen it is shown in.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    int target_w = 0, target_h = 0;
    SDL_FRect shown{};

    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFF000000u;  // no colour of an overlay
        return rgb[size_t(y) * size_t(w) + size_t(x)];
    }
    // The screen's pixel under target point (tx, ty).
    uint32_t target(double tx, double ty) const {
        const double sx = shown.x + tx * shown.w / target_w, sy = shown.y + ty * shown.h / target_h;
        return at(int(std::floor(sx)), int(std::floor(sy)));
    }
    // The screen's pixel under image point (ix, iy) of an iw x ih image
    // drawn at target rectangle (dx, dy, dw, dh).
    uint32_t image(double ix, double iy, int iw, int ih, double dx, double dy, double dw, double dh) const {
        return target(dx + ix * dw / iw, dy + iy * dh / ih);
    }
};

// The overlays' scale and margin for a target of h lines.
void scale_margin(int h, int &s, int &m) {
    s = 1, m = 8;
    if (h >= 4320) s = 8, m = 64;
    else if (h >= 480) s = h / 480, m = 8 * s;
}

// A miss: where the frame differs from what is expected, for the report.
struct Looked {
    int checked = 0, missed = 0;
    std::string first_miss;
    void expect(uint32_t got, uint32_t want, const char *what, double x, double y) {
        ++checked;
        if (got == want) return;
        if (++missed == 1) {
            char text[160];
            std::snprintf(text, sizeof text, "%s at image (%.1f, %.1f): %06X, not %06X", what, x, y, got, want);
            first_miss = text;
        }
    }
    bool ok() const { return checked > 0 && missed == 0; }
    int hits() const { return checked - missed; }
    std::string report() const {
        return std::to_string(checked - missed) + " of " + std::to_string(checked) + " pixels" +
               (missed ? "; first miss: " + first_miss : "");
    }
};

// The menu over the whole target: its header band at rows 0 to 46 left of,
// right of and under the title, and the title at scale 2, every font
// block's middle gold where the glyph has a pixel and band where not.
Looked look_menu(const Frame &f) {
    Looked l;
    auto menu = [&](double x, double y) {
        return f.image(x, y, 640, 480, 0, 0, f.target_w, f.target_h);
    };
    const double band_points[][2] = {{4, 2}, {320, 2}, {636, 2}, {12, 23}, {400, 23}, {636, 23},
                                     {4, 44}, {320, 44}, {636, 44}};
    for (const auto &p : band_points) l.expect(menu(p[0], p[1]), kBand, "band", p[0], p[1]);
    for (int i = 0; kTitle[i]; ++i) {
        const uint8_t *rows = overlay_font_glyph(overlay_font_short_char(kTitle[i]));
        for (int by = 0; by < OVERLAY_GLYPH_SIZE; ++by)
            for (int bx = 0; bx < OVERLAY_GLYPH_SIZE; ++bx) {
                const double x = kTitleX + 16 * i + 2 * bx + 1, y = kTitleY + 2 * by + 1;
                const bool set = (rows[by] >> bx) & 1u;
                l.expect(menu(x, y), set ? kGold : kBand, set ? "title" : "band in the title", x, y);
            }
    }
    return l;
}

// The menu's band not drawn: none of its points in its colour.
bool menu_gone(const Frame &f) {
    const double points[][2] = {{4, 2}, {320, 2}, {636, 2}, {4, 44}, {320, 44}, {636, 44}};
    for (const auto &p : points)
        if (f.image(p[0], p[1], 640, 480, 0, 0, f.target_w, f.target_h) == kBand) return false;
    return true;
}

// The toast's text image (16 n + 8 by 24) at (m, m), s times its size: the
// dark margin round the text and every font pixel of the text, white where
// the glyph has it and dark where not.
Looked look_toast(const Frame &f, const char *text) {
    int s = 1, m = 8;
    scale_margin(f.target_h, s, m);
    const int n = int(std::strlen(text)), iw = 16 * n + 8, ih = 24;
    auto toast = [&](double x, double y) { return f.image(x, y, iw, ih, m, m, s * iw, s * ih); };
    Looked l;
    const double margin_points[][2] = {{2, 2}, {iw / 2.0, 2}, {iw - 2.0, 2}, {2, 12}, {iw - 2.0, 12},
                                       {2, 22}, {iw / 2.0, 22}, {iw - 2.0, 22}};
    for (const auto &p : margin_points) l.expect(toast(p[0], p[1]), kDark, "toast margin", p[0], p[1]);
    for (int i = 0; i < n; ++i) {
        const uint8_t *rows = overlay_font_glyph(static_cast<unsigned char>(text[i]));
        for (int by = 0; by < OVERLAY_GLYPH_SIZE; ++by)
            for (int bx = 0; bx < OVERLAY_GLYPH_SIZE; ++bx) {
                const double x = 4 + 16 * i + 2 * bx + 1, y = 4 + 2 * by + 1;
                const bool set = (rows[by] >> bx) & 1u;
                l.expect(toast(x, y), set ? kWhite : kDark, set ? "toast text" : "toast background", x, y);
            }
    }
    return l;
}

// The bar (32 x 240) against the right edge, m from it, centred up and
// down: its 4-pixel frame on all four sides, the interior dark above the
// lit rows and white in them. At 95 the lit rows are (95 x 232 + 50) / 100
// = 220 from the bottom of the interior: rows 16 to 235, rows 4 to 15 dark.
Looked look_bar(const Frame &f) {
    int s = 1, m = 8;
    scale_margin(f.target_h, s, m);
    const int W = f.target_w, H = f.target_h;
    const double x0 = m + s * 32 < W ? W - s * 32 - m : m;
    const double y0 = s * 240 < H ? (H - s * 240) / 2 : m;
    auto bar = [&](double x, double y) { return f.image(x, y, 32, 240, x0, y0, s * 32, s * 240); };
    Looked l;
    const double frame_points[][2] = {{2, 2}, {16, 2}, {30, 2}, {2, 120}, {30, 120}, {2, 238}, {16, 238}, {30, 238}};
    for (const auto &p : frame_points) l.expect(bar(p[0], p[1]), kBarFrame, "bar frame", p[0], p[1]);
    const double dark_points[][2] = {{8, 6}, {16, 10}, {24, 14}};
    for (const auto &p : dark_points) l.expect(bar(p[0], p[1]), kDark, "bar unlit", p[0], p[1]);
    const double lit_points[][2] = {{8, 18}, {16, 120}, {24, 234}};
    for (const auto &p : lit_points) l.expect(bar(p[0], p[1]), kWhite, "bar lit", p[0], p[1]);
    return l;
}

// What the driver thread sees of the presented frames: their count, the
// last frame and what it showed, and the volume when it was presented;
// and, for the report of a failed wait, each overlay's closest match since
// the last key.
struct Seen {
    uint64_t frames = 0;
    Frame last;
    bool menu = false, toast = false, bar = false, no_menu = false;
    Looked menu_look, toast_look, bar_look;
    Looked menu_best, toast_best, bar_best;
    int volume = -1;
    std::string failure;  // a read-back that failed
};

void keep_best(Looked &best, const Looked &now) {
    if (best.checked == 0 || now.hits() > best.hits()) best = now;
}

std::mutex s_lock;
std::condition_variable s_changed;
Seen s_seen;
bool s_go = false;
SDL_WindowID s_window = 0;
uint64_t s_go_frame = 0;
double (*s_real_present)(SDL_Renderer *) = nullptr;

// The present seam: the frame read back before SDL presents it.
double read_then_present(SDL_Renderer *renderer) {
    Frame f;
    std::string failure;
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode;
    if (!SDL_GetRenderLogicalPresentation(renderer, &lw, &lh, &mode) || lw <= 0 || lh <= 0) {
        lw = lh = 0;
        SDL_GetRenderOutputSize(renderer, &lw, &lh);
        f.shown = {0, 0, float(lw), float(lh)};
    } else if (!SDL_GetRenderLogicalPresentationRect(renderer, &f.shown)) {
        failure = std::string("SDL_GetRenderLogicalPresentationRect: ") + SDL_GetError();
    }
    f.target_w = lw;
    f.target_h = lh;
    if (SDL_Surface *read = SDL_RenderReadPixels(renderer, nullptr)) {
        if (SDL_Surface *packed = SDL_ConvertSurface(read, SDL_PIXELFORMAT_XRGB8888)) {
            f.w = packed->w;
            f.h = packed->h;
            f.rgb.resize(size_t(f.w) * size_t(f.h));
            for (int y = 0; y < f.h; ++y) {
                const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(packed->pixels) +
                                                                     size_t(y) * size_t(packed->pitch));
                for (int x = 0; x < f.w; ++x) f.rgb[size_t(y) * size_t(f.w) + size_t(x)] = row[x] & 0xFFFFFFu;
            }
            SDL_DestroySurface(packed);
        } else {
            failure = std::string("SDL_ConvertSurface: ") + SDL_GetError();
        }
        SDL_DestroySurface(read);
    } else {
        failure = std::string("SDL_RenderReadPixels: ") + SDL_GetError();
    }
    {
        std::lock_guard<std::mutex> hold(s_lock);
        ++s_seen.frames;
        s_seen.volume = host_volume_get();
        s_seen.failure = failure;
        if (failure.empty() && f.target_w > 0 && f.target_h > 0 && f.w > 0) {
            s_seen.menu_look = look_menu(f);
            s_seen.toast_look = look_toast(f, kClosed);
            s_seen.bar_look = look_bar(f);
            s_seen.menu = s_seen.menu_look.ok();
            s_seen.toast = s_seen.toast_look.ok();
            s_seen.bar = s_seen.bar_look.ok();
            s_seen.no_menu = menu_gone(f);
            keep_best(s_seen.menu_best, s_seen.menu_look);
            keep_best(s_seen.toast_best, s_seen.toast_look);
            keep_best(s_seen.bar_best, s_seen.bar_look);
        } else {
            s_seen.menu = s_seen.toast = s_seen.bar = s_seen.no_menu = false;
        }
        s_seen.last = std::move(f);
    }
    s_changed.notify_all();
    return s_real_present(renderer);
}

void push_key(SDL_Keycode key, SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.timestamp = SDL_GetTicksNS();
    e.key.windowID = s_window;
    e.key.which = 0;
    e.key.scancode = scancode;
    e.key.key = key;
    e.key.mod = SDL_KMOD_NONE;
    e.key.down = down;
    e.key.repeat = false;
    SDL_PushEvent(&e);
}

void press_key(SDL_Keycode key, SDL_Scancode scancode) {
    push_key(key, scancode, true);
    push_key(key, scancode, false);
}

// The frames presented so far, the closest matches forgotten.
uint64_t frames_now() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_seen.menu_best = s_seen.toast_best = s_seen.bar_best = Looked{};
    return s_seen.frames;
}

// Waits for a frame presented after frame `after` for which shows()
// answers true; the frame's view is copied into *at. False after the wait.
bool wait_for(uint64_t after, const std::function<bool(const Seen &)> &shows, Seen *at) {
    std::unique_lock<std::mutex> hold(s_lock);
    const Clock::time_point until = Clock::now() + kStepWait;
    const bool ok = s_changed.wait_until(hold, until, [&] { return s_seen.frames > after && shows(s_seen); });
    *at = s_seen;
    return ok;
}

std::string describe(const Seen &v) {
    char text[256];
    std::snprintf(text, sizeof text, "frame %llu: screen %dx%d, target %dx%d shown at (%.1f, %.1f) %.1fx%.1f, volume %d",
                  static_cast<unsigned long long>(v.frames), v.last.w, v.last.h, v.last.target_w, v.last.target_h,
                  double(v.last.shown.x), double(v.last.shown.y), double(v.last.shown.w), double(v.last.shown.h),
                  v.volume);
    std::string out = text;
    if (!v.failure.empty()) out += "; read-back failed: " + v.failure;
    out += "; menu " + v.menu_look.report() + "; toast " + v.toast_look.report() + "; bar " + v.bar_look.report();
    return out;
}

// The same with each overlay's closest match since the key.
std::string describe_miss(const Seen &v) {
    return describe(v) + "; closest since the key: menu " + v.menu_best.report() + "; toast " +
           v.toast_best.report() + "; bar " + v.bar_best.report();
}

// F7, Escape and Keypad minus, each when the frames show what the one
// before did.
void driver() {
    {
        std::unique_lock<std::mutex> hold(s_lock);
        s_changed.wait(hold, [] { return s_go; });
    }
    Seen v;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        v = s_seen;
    }
    mark("before F7, " + describe(v));
    if (v.menu || v.bar) {
        mark("FAILED: the menu or the bar was found before any key was pressed");
        return;
    }

    uint64_t from = frames_now();
    press_key(SDLK_F7, SDL_SCANCODE_F7);
    if (!wait_for(from, [](const Seen &s) { return s.menu; }, &v)) {
        mark("FAILED: no frame showed the save-state menu after F7; last " + describe_miss(v));
        return;
    }
    mark("menu shown, " + describe(v));

    from = frames_now();
    press_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    if (!wait_for(from, [](const Seen &s) { return s.no_menu && s.toast; }, &v)) {
        mark("FAILED: no frame showed the toast without the menu after Escape; last " + describe_miss(v));
        return;
    }
    mark("toast shown, " + describe(v));

    from = frames_now();
    press_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS);
    if (!wait_for(from, [](const Seen &s) { return s.bar; }, &v)) {
        mark("FAILED: no frame showed the volume bar after Keypad minus; last " + describe_miss(v));
        return;
    }
    mark("bar shown, " + describe(v));
    mark("volume " + std::to_string(v.volume));
    mark("done");
}

void frame_hook() {
    static bool woken = false;
    if (woken || s_frame_count < kPressFrame) return;
    woken = true;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_window = sdl_window ? SDL_GetWindowID(sdl_window) : 0;
        s_go_frame = s_frame_count;
        s_go = true;
    }
    std::fprintf(stderr, "osd test: F7 after host frame %llu\n", static_cast<unsigned long long>(s_go_frame));
    s_changed.notify_all();
}

// The program's start-up on the tour's disc with the software present
// path, its output in out.txt.
[[noreturn]] void child_main(const std::string &dir) {
    s_real_present = g_present_seams.render_present;
    g_present_seams.render_present = read_then_present;
    std::thread(driver).detach();
    mod_register_frame_hook(frame_hook);
    program_child::start(dir, kChildSeconds,
                         {"--no-launcher", "--renderer", "software", "--bios", PSX_KIT_BIOS, "--disc", PSX_TOUR_DISC,
                          "--game", dir + "/game.toml", "--memcard-dir", dir});
}

// ---- in the test ------------------------------------------------------------------

// The first line that starts with text, or npos.
size_t find(const std::vector<std::string> &lines, const std::string &text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(text, 0) == 0) return i;
    return std::string::npos;
}

bool seen_enough(const std::vector<std::string> &lines) {
    return find(lines, "osd test: done") != std::string::npos ||
           find(lines, "osd test: FAILED") != std::string::npos;
}

program_child::Ran run_child(const std::string &dir) {
    return program_child::run(dir, [&] { child_main(dir); }, seen_enough, kRunLimit);
}

std::string tail(const std::vector<std::string> &lines, size_t n = 60) {
    std::string text;
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

TEST(OsdProgram, TheMenuTheToastAndTheVolumeBarAreDrawnOnThePresentedFrames) {
    ScratchDir dir("osd_program");
    ASSERT_TRUE(dir.ok());
    std::error_code ec;
    std::filesystem::copy_file(PSX_TOUR_TOML, dir.file("game.toml"), ec);
    ASSERT_FALSE(ec) << PSX_TOUR_TOML << ": " << ec.message();

    const program_child::Ran ran = run_child(dir.path());
    const std::vector<std::string> &o = ran.lines;
    std::printf("child ran %.1f s\n", ran.seconds);
    for (const std::string &line : o)
        if (line.rfind("osd test: ", 0) == 0) std::printf("%s\n", line.c_str());
    ASSERT_TRUE(ran.running_at_stop) << "the program's run ended by itself (status " << ran.status << ")\n"
                                     << tail(o);
    const size_t failed = find(o, "osd test: FAILED");
    if (failed != std::string::npos) FAIL() << o[failed] << "\n" << tail(o);
    ASSERT_NE(find(o, "osd test: F7 after host frame"), std::string::npos)
        << "the program did not reach host frame " << kPressFrame << " within " << ran.seconds << " s\n"
        << tail(o);
    const size_t menu = find(o, "osd test: menu shown");
    ASSERT_NE(menu, std::string::npos) << "F7 did not bring the save-state menu\n" << tail(o);
    const size_t toast = find(o, "osd test: toast shown");
    ASSERT_NE(toast, std::string::npos) << "Escape did not leave the toast \"" << kClosed << "\"\n" << tail(o);
    const size_t bar = find(o, "osd test: bar shown");
    ASSERT_NE(bar, std::string::npos) << "Keypad minus did not bring the volume bar\n" << tail(o);
    EXPECT_LT(menu, toast);
    EXPECT_LT(toast, bar);
    const size_t volume = find(o, "osd test: volume ");
    ASSERT_NE(volume, std::string::npos) << tail(o);
    int answered = -1;
    ASSERT_EQ(std::sscanf(o[volume].c_str(), "osd test: volume %d", &answered), 1) << o[volume];
    EXPECT_EQ(answered, kVolumeAfter) << "host_volume_get() after one Keypad minus from 100";
    EXPECT_NE(find(o, "osd test: done"), std::string::npos) << tail(o);
}

}  // namespace
