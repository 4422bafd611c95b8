// The display aspect, its setters and the widescreen projection
// (host/display_aspect.h).
#include "host/display_aspect.h"

#include <cstdio>
#include <numeric>

#include <SDL3/SDL.h>

#include "core/psx_neighbours.h"
#include "devices/gte_ws.h"
#include "gpu/gpu_ws.h"
#include "host/host_neighbours.h"
#include "host/host_services_neighbours.h"
#include "host/present.h"
#include "host/present_neighbours.h"
#include "host/startup_globals.h"

extern "C" {
// The projection last applied, which refresh_widescreen_projection compares against to skip
// repeated work. Mode -1 equals no real mode, so storing it forces the next refresh through.
int g_ws_projection_mode = -1, g_ws_projection_num = 4, g_ws_projection_den = 3;
bool g_ws_adaptive_view = false;
// The adaptive view's upper limit; 0:0 means no limit.
int g_ws_adaptive_max_num = 16, g_ws_adaptive_max_den = 9;
}

namespace {

// These values are passed on to gpu_ws_configure as its mode argument, so the numbers matter as
// well as the names.
enum { kMode43 = 0, kModeSquash = 1, kModeNativeWide = 2 };

// The widest aspect of the netplay split screen's adaptive preset.
constexpr uint32_t kUltrawideNum = 21, kUltrawideDen = 9;

// Cross-multiplying in 64 bits keeps the test exact for unreduced ratios: 640:480 gives 1920 on
// both sides.
bool is_43(int64_t num, int64_t den) { return num * 3 == den * 4; }
bool wider_than_43(int64_t num, int64_t den) { return num * 3 > den * 4; }

bool local_viewport_mode() { return g_netplay_local_viewport == 1; }

// 4:3 overrides every setting. With the local viewport on, g_ws_native_wide is ignored and the
// last frame's split decides, so the mode can change between refreshes while the aspect stays the
// same.
int projection_mode(int num, int den) {
    if (is_43(num, den)) return kMode43;
    if (local_viewport_mode())
        return psx_netplay_active() && gpu_last_frame_vertical_split_screen() ? kModeNativeWide : kModeSquash;
    return g_ws_native_wide ? kModeNativeWide : kModeSquash;
}

// The aspect stored for every reader: both renderers and the SDL renderer's
// logical area.
void publish_aspect(int num, int den) {
    // The projection is not touched here; callers run refresh_widescreen_projection afterwards,
    // which reads the pair stored here.
    g_video_aspect_num = num;
    g_video_aspect_den = den;
    gl_renderer_set_display_aspect(num, den);
    vk_renderer_set_display_aspect(num, den);
    present_set_logical_aspect(num, den);
}

// The fixed aspect of a mod or the debug server, with its line; 1 when
// accepted (stored, the adaptive view off).
int select_fixed_aspect(uint32_t num, uint32_t den) {
    if (!display_aspect_valid(num, den)) {
        std::fprintf(stderr, "tolvane: mod rejected invalid display aspect %u:%u\n", num, den);
        return 0;
    }
    // Only the globals change here; the renderers are not told. Switching the adaptive view off
    // stops the next window refresh from replacing this aspect.
    g_video_aspect_num = int(num);
    g_video_aspect_den = int(den);
    g_ws_adaptive_view = false;
    std::printf("tolvane: mod selected fixed display aspect %u:%u\n", num, den);
    return 1;
}

// The window's shape as the adaptive view shows it.
void adaptive_aspect_for(int w, int h, int *num, int *den) {
    *num = 4;
    *den = 3;
    // One pixel of slack keeps a window rounded up from 4:3 at 4:3: 641x480 compares 1920 with
    // 1920 and stays, 642x480 counts as wider.
    if (!wider_than_43(int64_t(w) - 1, h)) return;
    const int max_num = g_ws_adaptive_max_num, max_den = g_ws_adaptive_max_den;
    const bool limited = max_num > 0 && max_den > 0;
    // A window narrower than the limit keeps its own reduced shape, others get the limit. With
    // 16:9, 1600x1000 compares 14400 with 16000 and becomes 8:5, while 2560x1080 compares 23040
    // with 17280 and becomes 16:9.
    if (!limited || int64_t(max_den) * w < int64_t(h) * max_num) {
        const int g = std::gcd(w, h);
        *num = w / g;
        *den = h / g;
    } else {
        *num = max_num;
        *den = max_den;
    }
    // The pair is handed over by pointer, so the result can differ from the ratio computed above.
    if (g_ws_native_wide && wider_than_43(*num, *den)) gl_renderer_fit_wide_aspect(gpu_ws_display_width(), num, den);
}

}  // namespace

extern "C" {

// Accepts 4:3 through 32:9, both ends included: 5:4 fails with 15 against 16, and 32:9 passes with
// 288 on both sides. The 1 to 99 bound comes first, so the unsigned products cannot wrap.
int display_aspect_valid(uint32_t num, uint32_t den) {
    if (num < 1 || num > 99 || den < 1 || den > 99) return 0;
    return num * 3 >= den * 4 && den * 32 >= num * 9;
}

void refresh_widescreen_projection(void) {
    if (!g_ws_engaged) return;
    const int num = g_video_aspect_num, den = g_video_aspect_den;
    const int mode = projection_mode(num, den);
    if (mode == g_ws_projection_mode && num == g_ws_projection_num && den == g_ws_projection_den) return;
    g_ws_projection_mode = mode;
    g_ws_projection_num = num;
    g_ws_projection_den = den;
    // Only the squash mode gives the GTE the real aspect; the other modes leave it at 4:3, while
    // gpu_ws_configure receives the real aspect in every mode.
    if (mode == kModeSquash)
        gte_set_display_aspect(num, den);
    else
        gte_set_display_aspect(4, 3);
    gpu_ws_configure(num, den, g_ws_anchor_addr, g_ws_hud_sprt, mode);
}

void refresh_adaptive_display_aspect(void) {
    if (!g_ws_adaptive_view || !sdl_window) return;
    int w = 0, h = 0;
    if (!SDL_GetWindowSize(sdl_window, &w, &h) || w <= 0 || h <= 0) return;
    int num, den;
    adaptive_aspect_for(w, h, &num, &den);
    // An unchanged shape ends here, without refreshing the projection either.
    if (num == g_video_aspect_num && den == g_video_aspect_den) return;
    publish_aspect(num, den);
    refresh_widescreen_projection();
}

// Only the adaptive switch and its limit are restored; the current display aspect stays as it was.
void display_aspect_reset_session(void) {
    g_ws_adaptive_view = false;
    g_ws_adaptive_max_num = 16;
    g_ws_adaptive_max_den = 9;
}

void psx_ws_set_native_wide(int on) {
    g_ws_native_wide = on ? 1 : 0;
    // Dropping the remembered mode reapplies the projection even when mode and aspect come out the
    // same.
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
}

int psx_ws_get_native_wide(void) { return g_ws_native_wide; }

int psx_mod_set_fixed_display_aspect(uint32_t num, uint32_t den) { return select_fixed_aspect(num, den); }

int psx_mod_set_adaptive_display_aspect(uint32_t max_num, uint32_t max_den) {
    // Both values must be 0 to lift the limit; a single 0 fails the validity check below.
    if (max_num == 0 && max_den == 0) {
        g_ws_adaptive_max_num = g_ws_adaptive_max_den = 0;
        g_ws_adaptive_view = true;
        std::printf("tolvane: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect "
                    "limit)\n",
                    g_video_aspect_num, g_video_aspect_den);
        return 1;
    }
    if (!display_aspect_valid(max_num, max_den)) {
        std::fprintf(stderr, "tolvane: mod rejected invalid adaptive display aspect %u:%u\n", max_num, max_den);
        return 0;
    }
    g_ws_adaptive_max_num = int(max_num);
    g_ws_adaptive_max_den = int(max_den);
    // The current aspect stays until refresh_adaptive_display_aspect next measures the window.
    g_ws_adaptive_view = true;
    std::printf("tolvane: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                g_video_aspect_num, g_video_aspect_den, max_num, max_den);
    return 1;
}

int psx_debug_display_aspect(uint32_t num, int den, int adaptive) {
    // A negative denominator reads as a huge unsigned one, which no aspect has.
    if (adaptive) return psx_mod_set_adaptive_display_aspect(num, uint32_t(den));
    if (!select_fixed_aspect(num, uint32_t(den))) return 0;
    // Unlike the mod setter, this path hands the aspect to the renderers and the projection at
    // once.
    publish_aspect(int(num), den);
    g_ws_projection_mode = -1;
    refresh_widescreen_projection();
    return 1;
}

void apply_netplay_local_viewport_aspect(int on) {
    if (!on || !local_viewport_mode() || g_netplay_local_viewport_aspect == 0) {
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_slot());
    switch (g_netplay_local_viewport_aspect) {
    case 1: psx_mod_set_fixed_display_aspect(16, 9); break;
    case 2: psx_mod_set_fixed_display_aspect(kUltrawideNum, kUltrawideDen); break;
    // The order matters: the fixed call sets 16:9 as the starting aspect but turns the adaptive
    // view off, and the second call turns it back on with a 21:9 limit.
    case 3:
        psx_mod_set_fixed_display_aspect(16, 9);
        psx_mod_set_adaptive_display_aspect(kUltrawideNum, kUltrawideDen);
        break;
    default: break;
    }
}

}  // extern "C"
