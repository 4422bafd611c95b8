// The OpenGL renderer's high-resolution window: up to four full-height
// tiles holding the displayed VRAM columns at the output scale while the
// VRAM surface stays at 1x. Tiles are made at present time, merged or
// added beside the others, filled from the 1x surface and the older
// tiles, and kept until the context goes; and the capture size limit of
// frame blending.
#include <algorithm>
#include <cstdio>

#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

constexpr int kTileStep = 64;    // tiles start and end on 64-column steps
constexpr int kMaxTiles = 4;
constexpr uint64_t kMiB = 1024 * 1024;

// Bytes of a tile of cols columns at the output scale: RGBA8 colour and a
// 32-bit depth-stencil per pixel over 512 rows (4096 = 512 x 8).
uint64_t tile_cost(int cols) {
    const uint64_t n = uint64_t(s_out_scale);
    return uint64_t(cols) * n * n * 4096;
}

const char *plural(int n) { return n == 1 ? "" : "s"; }

void delete_tile(GlHiresTile &t) {
    if (t.fbo) p_glDeleteFramebuffers(1, &t.fbo);
    if (t.rb) p_glDeleteRenderbuffers(1, &t.rb);
    if (t.tex) p_glDeleteTextures(1, &t.tex);
    t = GlHiresTile{};
}

// The columns [c0, c1) of src (at src_scale, x from src_x0) blitted into
// the same columns of dst at the output scale, colour only.
void blit_columns(GLuint src_fbo, int src_x0, int src_scale, const GlHiresTile &dst, int c0, int c1,
                  GLenum filter) {
    const int n = s_out_scale;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    p_glBlitFramebuffer((c0 - src_x0) * src_scale, 0, (c1 - src_x0) * src_scale, kVramH * src_scale,
                        (c0 - dst.x0) * n, 0, (c1 - dst.x0) * n, kVramH * n, GL_COLOR_BUFFER_BIT, filter);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

GlHiresTile *hiw_alloc_tile(int x0, int x1, uint32_t replace_mask) {
    const int n = s_out_scale;
    const int tw = (x1 - x0) * n, th = kVramH * n;
    // 1. Cost, tile count, limit and budget.
    uint64_t cost = tile_cost(x1 - x0);
    const uint64_t own = cost;
    int kept = 0;
    for (int i = 0; i < s_hiw_n; ++i)
        if (!(replace_mask & (1u << i))) {
            ++kept;
            cost += tile_cost(s_hiw_t[i].x1 - s_hiw_t[i].x0);
        }
    if (kept >= kMaxTiles) return nullptr;
    if (s_gl_max_dim > 0 && s_gl_max_dim < std::max(tw, th)) return nullptr;
    if (s_vram_budget > 0 && s_vram_budget < cost) return nullptr;
    // 2. The surfaces.
    drain_errors();
    GlHiresTile t{x0, x1, new_texture(), 0, 0};
    p_glBindTexture(GL_TEXTURE_2D, t.tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glGenRenderbuffers(1, &t.rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, tw, th);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const bool raised = p_glGetError() != GL_NO_ERROR || s_hiw_fail_next_alloc;
    s_hiw_fail_next_alloc = 0;
    if (raised || !make_fbo(&t.fbo, t.tex, t.rb)) {
        delete_tile(t);
        if (!s_hiw_refused_logged) {
            std::printf("tolvane: GL high-resolution window %dx%d failed to allocate; that display presents at "
                        "1x\n",
                        tw, th);
            std::fflush(stdout);
            s_hiw_refused_logged = 1;
        }
        return nullptr;
    }
    // 3. The 1x surface, then the detail of every overlapping tile.
    p_glDisable(GL_SCISSOR_TEST);
    blit_columns(s_hr_fbo, 0, s_hr_scale, t, x0, x1, GL_NEAREST);
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &o = s_hiw_t[i];
        const int c0 = std::max(o.x0, x0), c1 = std::min(o.x1, x1);
        if (c0 < c1) blit_columns(o.fbo, o.x0, n, t, c0, c1, GL_NEAREST);
    }
    // 4. The replaced tiles go; the others move to the front in order.
    int m = 0;
    for (int i = 0; i < s_hiw_n; ++i) {
        if (replace_mask & (1u << i))
            delete_tile(s_hiw_t[i]);
        else
            s_hiw_t[m++] = s_hiw_t[i];
    }
    for (int i = m; i < kMaxTiles; ++i) s_hiw_t[i] = GlHiresTile{};
    s_hiw_t[m] = t;
    s_hiw_n = m + 1;
    ++s_hiw_grows;
    // 5. The mask bits from the content's alpha.
    rebuild_target_stencil_tiled(t.fbo, tw, th, 0, 0, tw, th);
    ++s_hiw_stencil_rebuilds;
    // 6.
    std::printf("tolvane: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, n,
                tw, th, static_cast<unsigned long long>(own / kMiB), s_hiw_n, plural(s_hiw_n));
    std::fflush(stdout);
    return &s_hiw_t[s_hiw_n - 1];
}

GlHiresTile *hiw_ensure(int x0, int x1) {
    // 1.
    if (!s_hiw || !s_raster_ok) return nullptr;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, kVramW);
    if (x1 <= x0) return nullptr;
    // 2.
    if (s_hq_n > 0) hiw_flush_queue();
    // 3.
    for (int i = 0; i < s_hiw_n; ++i)
        if (s_hiw_t[i].x0 <= x0 && x1 <= s_hiw_t[i].x1) return &s_hiw_t[i];
    // 4.
    const int a0 = x0 / kTileStep * kTileStep;
    const int a1 = std::min((x1 + kTileStep - 1) / kTileStep * kTileStep, kVramW);
    // 5.
    if (s_hiw_n == 0) {
        if (GlHiresTile *t = hiw_alloc_tile(a0, a1, 0)) return t;
    } else {
        // 6. (a) everything in one tile.
        int u0 = a0, u1 = a1;
        const uint32_t all = (1u << s_hiw_n) - 1;
        for (int i = 0; i < s_hiw_n; ++i) u0 = std::min(u0, s_hiw_t[i].x0), u1 = std::max(u1, s_hiw_t[i].x1);
        if (GlHiresTile *t = hiw_alloc_tile(u0, u1, all)) return t;
        // (b) the range with the tiles it overlaps.
        uint32_t over = 0;
        int o0 = a0, o1 = a1;
        for (int i = 0; i < s_hiw_n; ++i)
            if (s_hiw_t[i].x0 < a1 && a0 < s_hiw_t[i].x1) {
                over |= 1u << i;
                o0 = std::min(o0, s_hiw_t[i].x0);
                o1 = std::max(o1, s_hiw_t[i].x1);
            }
        if (over != 0 && over != all)
            if (GlHiresTile *t = hiw_alloc_tile(o0, o1, over)) return t;
        // (c) a tile of its own.
        if (GlHiresTile *t = hiw_alloc_tile(a0, a1, 0)) return t;
    }
    // 7.
    if (!s_hiw_refused_logged) {
        std::printf("tolvane: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit "
                    "%d, %llu MiB budget); that display presents at 1x\n",
                    a0, a1, s_out_scale, s_hiw_n, plural(s_hiw_n), s_gl_max_dim,
                    static_cast<unsigned long long>(s_vram_budget / kMiB));
        std::fflush(stdout);
        s_hiw_refused_logged = 1;
    }
    return nullptr;
}

void hiw_capture_size(int w, int h, int fit_43, int *out_w, int *out_h) {
    *out_w = w;
    *out_h = h;
    if (!s_hiw) return;
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    if (win_w <= 0 || win_h <= 0) return;
    const GlRect r = fit_43 ? present_letterbox(win_w, win_h, 4, 3)
                            : present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
    if (r.w > 0 && r.h > 0 && int64_t(r.w) * r.h < int64_t(w) * h) {
        *out_w = r.w;
        *out_h = r.h;
    }
}

void hiw_release(void) {
    for (int i = 0; i < kMaxTiles; ++i) delete_tile(s_hiw_t[i]);
    s_hiw_n = 0;
    hiw_queue_free();
}

}  // namespace glr
