// The OpenGL renderer's presents from its GPU copy of VRAM and from a
// native-wide surface: the letterbox rule, window preparation, the
// present-dirty map's skip test, the force counter and the probe counters.
#include <algorithm>
#include <cstring>

#include <SDL3/SDL.h>

#include "host/present_cadence.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_neighbours.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"
#include "renderers/renderer_neighbours.h"

namespace glr {

// The held image's size and, for one copied from a source, the aspect and filter it is shown again
// with. hold_copy_window clears the last two.
int s_hold_tw = 1, s_hold_th = 1, s_hold_force_4_3 = 0, s_hold_linear = 0;
uint64_t s_probe_skip = 0, s_probe_swap = 0;
int s_interp_enabled = 0, s_interp_suspended = 0;
// When set, this answers present_window_size in place of SDL.
void (*s_window_size_seam)(int *w, int *h) = nullptr;

namespace {

constexpr int kBand = 16;  // VRAM rows per word of the present-dirty map, and columns per bit
constexpr int kForcedAfterInvalidate = 8;

// Bits (x0 >> 4) to (x1 >> 4) of a band word.
uint64_t column_mask(int x0, int x1) {
    const int a = x0 / kBand, b = x1 / kBand;
    // A shift by 64 is undefined, so bit 63 is handled apart. For x0 = 20 and x1 = 50, a is 1 and
    // b is 3: the bits up to 3 give 15, and taking away bit 0 leaves 14. Both columns must already
    // be clipped to VRAM.
    const uint64_t upto_b = b >= 63 ? ~uint64_t(0) : (uint64_t(1) << (b + 1)) - 1;
    return upto_b & ~((uint64_t(1) << a) - 1);
}

// Both rows are inclusive. A bit stands for a cell of 16 by 16 pixels, so a change just outside
// the rectangle can count as a hit.
bool bands_meet(int y0, int y1, uint64_t mask) {
    for (int b = y0 / kBand; b <= y1 / kBand; ++b)
        if (s_present_dirty[b] & mask) return true;
    return false;
}

// Takes the same rows and mask as bands_meet, so the cells cleared are the ones that were tested.
void bands_clear(int y0, int y1, uint64_t mask) {
    for (int b = y0 / kBand; b <= y1 / kBand; ++b) s_present_dirty[b] &= ~mask;
}

// An overlay waiting, driver vsync pacing the presents, or blending on:
// the present happens even when nothing changed.
bool must_present() {
    return host_osd_needs_present() || psx_present_vsync_owns_cadence() ||
           (s_interp_enabled && !s_interp_suspended);
}

// The rectangle is compared as the caller gave it, before clipping. The path tells apart presents
// with equal rectangles: 0 is VRAM, 1 a wide surface, 2 a CPU frame, 3 a black frame, and -1
// matches none of them.
bool same_as_last(int path, int x, int y, int w, int h) {
    return s_force_present_remaining <= 0 && s_last_present_path == path && x == s_last_dx && y == s_last_dy &&
           w == s_last_dw && h == s_last_dh;
}

// Skipped presents do not come here, so the force count falls only for presents that were drawn.
void finish_present(int path, int x, int y, int w, int h) {
    if (s_force_present_remaining > 0) --s_force_present_remaining;
    s_last_present_path = path;
    s_last_dx = x;
    s_last_dy = y;
    s_last_dw = w;
    s_last_dh = h;
}

// The picture drawn, kept for re-presenting, composited and swapped.
void swap_counted(int win_w, int win_h) {
    // The copy must come before the swap, because the back buffer's contents are undefined after
    // it.
    hold_copy_window(win_w, win_h);
    latency_ring_mark(2);
    gl_swap_with_osd();
    latency_ring_mark(3);
    ++s_probe_swap;
}

}  // namespace

// Tries the full width first and falls back to the full height. At 4:3, a 1280 x 1024 window gives
// a height of 960 at y = 32; a 1920 x 1080 window would need 1440 rows, so the picture becomes
// 1440 wide at x = 240.
GlRect present_letterbox(int win_w, int win_h, int num, int den) {
    if (num <= 0 || den <= 0) num = 4, den = 3;
    const int h_fit = int(int64_t(win_w) * den / num);
    if (win_h < h_fit) {
        const int w = int(int64_t(num) * win_h / den);
        return GlRect{(win_w - w) / 2, 0, w, win_h};
    }
    // Viewport rows count from the bottom: an odd leftover row goes on top.
    return GlRect{0, (win_h - h_fit) >> 1, win_w, h_fit};
}

void present_window_size(int *w, int *h) {
    *w = *h = 0;
    if (s_window_size_seam) {
        s_window_size_seam(w, h);
        return;
    }
    // Without a window, or when SDL reports failure, the size is 0 x 0.
    if (s_win && !SDL_GetWindowSizeInPixels(s_win, w, h)) *w = *h = 0;
}

void present_prepare_window(int win_w, int win_h, int clear) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A clear ignores the viewport but obeys the scissor test, so a scissor left on would keep old
    // pixels in the bars.
    p_glDisable(GL_SCISSOR_TEST);
    p_glViewport(0, 0, win_w, win_h);
    if (!clear) return;
    p_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    p_glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace glr

using namespace glr;

extern "C" {

void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int fit_43) {
    if (!s_ctx || !s_raster_ok) return;
    gl_perf_present_enter();
    // Queued drawing and uploads must reach the surfaces before the picture is read from them.
    flush_batches();
    flush_uploads_if_queued();
    // The clipped, inclusive corners serve the dirty map only; the drawing and the comparison with
    // the last present keep the caller's rectangle. A rectangle wholly outside VRAM never counts
    // as changed.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w - 1, kVramW - 1), y1 = std::min(y + h - 1, kVramH - 1);
    const bool empty = x1 < x0 || y1 < y0;
    const uint64_t mask = empty ? 0 : column_mask(x0, x1);
    const bool changed = !empty && bands_meet(y0, y1, mask);
    if (same_as_last(0, x, y, w, h) && !changed && !must_present()) {
        ++s_probe_skip;
        return;
    }
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    const GlRect r = fit_43 ? present_letterbox(win_w, win_h, 4, 3)
                            : present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
    // The source: the VRAM surface, or with the high-resolution window the
    // tile over the displayed columns; a refused range shows the 1x
    // surface and is not captured.
    GLuint src_tex = s_hr_tex, src_fbo = s_hr_fbo;
    int tex_w = kVramW, src_x = x, scale = s_out_scale;
    if (s_hiw) {
        s_hiw_last_x0 = x;
        s_hiw_last_x1 = x + w;
        if (const GlHiresTile *t = hiw_ensure(x, x + w)) {
            src_tex = t->tex;
            src_fbo = t->fbo;
            tex_w = t->x1 - t->x0;
            // Columns become relative to the tile: with a tile starting at column 256, x = 320 is
            // read from column 64.
            src_x = x - t->x0;
        } else {
            // With no source framebuffer the capture branch below is passed over, and the scale
            // goes back to that of the VRAM surface.
            src_fbo = 0;
            scale = s_hr_scale;
        }
    }
    // True when the picture leaves part of the window uncovered. Only then is the window cleared
    // or the bezel drawn.
    const bool bars = r.x != 0 || r.y != 0 || r.w != win_w || r.h != win_h;
    present_prepare_window(win_w, win_h, bars);
    if (interp_active() && src_fbo && w > 0 && h > 0) {
        // The capture gets the VRAM position x, y as well as src_x, which may be relative to a
        // tile. The last argument tells it whether the picture changed.
        interp_capture(src_fbo, src_x, y, w, h, smooth, fit_43, 0, x, y, changed ? 1 : 0);
        hold_copy_source(src_fbo, src_x, y, w, h, smooth, fit_43);
        interp_present_source_interval();
        // The bits are cleared only once the change has been taken up. A skipped present had none
        // set in its range.
        if (!empty) bands_clear(y0, y1, mask);
        finish_present(0, x, y, w, h);
        return;
    }
    if (s_bezel_tex && win_w > 0 && win_h > 0 && bars) present_bezel(win_w, win_h);
    present_target_quad(src_tex, tex_w, kVramH, src_x, y, w, h, smooth, r.x, r.y, r.w, r.h, 1, 1, scale);
    pres_record(kPresVram, x, y, w, h, r.x, r.y, r.w, r.h);
    swap_counted(win_w, win_h);
    if (!empty) bands_clear(y0, y1, mask);
    finish_present(0, x, y, w, h);
    coh_record(kCohPresent, x, y, x + w - 1, y + h - 1);
}

// Returns 0 when no surface has this base, with nothing drawn or flushed, and 1 otherwise, also
// when an unchanged picture is skipped.
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth) {
    if (!s_ctx || !s_raster_ok || g_wide_w <= 0) return 0;
    int slot = -1;
    for (int i = 0; i < 4 && slot < 0; ++i)
        if (s_wide_tex[i] && s_wide_base[i] == base_x) slot = i;
    if (slot < 0) return 0;
    gl_perf_present_enter();
    flush_batches();
    flush_uploads_if_queued();
    if (s_hq_n > 0) hiw_flush_queue();
    // The fast path left the framebuffer's own columns to this copy.
    wide_blit_center(s_wide_fbo[slot], base_x);
    const int y0 = std::max(y, 0), y1 = std::min(y + h - 1, kVramH - 1);
    // The mask covers all columns, so a change anywhere in these rows causes a redraw, not only
    // one in the columns after base_x.
    const bool changed = y1 >= y0 && bands_meet(y0, y1, ~uint64_t(0));
    if (same_as_last(1, base_x, y, g_wide_w, h) && !changed && !must_present()) {
        ++s_probe_skip;
        return 1;
    }
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    const GlRect r = present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
    present_prepare_window(win_w, win_h, r.x != 0 || r.y != 0 || r.w != win_w || r.h != win_h);
    if (interp_active() && g_wide_w > 0 && h > 0) {
        interp_capture(s_wide_fbo[slot], 0, y, g_wide_w, h, smooth, 0, 1, base_x, y, changed ? 1 : 0);
        hold_copy_source(s_wide_fbo[slot], 0, y, g_wide_w, h, smooth, 0);
        interp_present_source_interval();
        if (y1 >= y0) bands_clear(y0, y1, ~uint64_t(0));
        finish_present(1, base_x, y, g_wide_w, h);
        return 1;
    }
    present_target_quad(s_wide_tex[slot], g_wide_w, kVramH, 0, y, g_wide_w, h, smooth, r.x, r.y, r.w, r.h, 1, 1,
                        s_out_scale);
    pres_record(kPresWide, base_x, y, g_wide_w, h, r.x, r.y, r.w, r.h);
    swap_counted(win_w, win_h);
    if (y1 >= y0) bands_clear(y0, y1, ~uint64_t(0));
    finish_present(1, base_x, y, g_wide_w, h);
    coh_record(kCohPresent, 0, y, g_wide_w - 1, y + h - 1);
    return 1;
}

// Every present cache forgotten: the next eight presents draw, the first
// of them everything.
void gl_renderer_invalidate_present(void) {
    // No path is -1, so the next present cannot match the last one, whatever its rectangle.
    s_last_present_path = -1;
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
    s_force_present_remaining = kForcedAfterInvalidate;
    // gl_renderer_present_hold_last returns 0 until a later present keeps a new image.
    s_hold_kind = 0;
    interp_reset();
}

// Only asks: unlike a present it flushes no queued work and clears no bits, so asking again gives
// the same answer until something else alters the map.
int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
    if (!s_raster_ok || w < 1 || h < 1) return 0;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w - 1, kVramW - 1), y1 = std::min(y + h - 1, kVramH - 1);
    if (x1 < x0 || y1 < y0) return 0;
    return bands_meet(y0, y1, column_mask(x0, x1)) ? 1 : 0;
}

void gl_renderer_present_probe_reset(void) {
    s_probe_skip = s_probe_swap = s_probe_dirty_marks = 0;
}

// A counter is zeroed only when its pointer is given, so a null leaves it counting. The force
// count is reported, never reset, and a negative one reads as 0.
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks,
                                    uint32_t *force_remaining) {
    if (skips) *skips = s_probe_skip, s_probe_skip = 0;
    if (swaps) *swaps = s_probe_swap, s_probe_swap = 0;
    if (dirty_marks) *dirty_marks = s_probe_dirty_marks, s_probe_dirty_marks = 0;
    if (force_remaining) *force_remaining = uint32_t(std::max(s_force_present_remaining, 0));
}

// If either number is zero or negative, the whole pair becomes 4:3; the other number is not kept.
void gl_renderer_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) num = 4, den = 3;
    s_aspect_num = num;
    s_aspect_den = den;
}

}  // extern "C"
