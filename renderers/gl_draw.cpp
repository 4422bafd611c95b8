// The OpenGL renderer's drawing slots: triangles, rectangles and lines into
// the flat batch, textured triangles and rectangles into the textured
// batch, each with the texture page decoded, the sampling limits and the
// one-texel shift of coordinates that fall across the primitive, and the
// pack of the raw texture when the primitive samples what the GPU drew.
//
// Every slot begins alike: with dual raster on or the pipeline down the
// software rasteriser draws first (into the CPU copy); with the pipeline
// down that is all.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_neighbours.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"
#include "renderers/line_quad.h"

namespace glr {

namespace {

// A 15-bit channel expanded to 8 bits, low three bits zero, as 0..1.
inline float channel(uint16_t c, int shift) { return float(((c >> shift) & 31) << 3) / 255.0f; }

GlGeoVertex geo_vertex(float x, float y, uint16_t c) {
    return GlGeoVertex{x, y, channel(c, 0), channel(c, 5), channel(c, 10), s_mask_set ? 1.0f : 0.0f};
}

inline int blend_mode() { return s_semi_en ? s_semi_mode : -1; }

// The modulation colour as a 0xBBGGRR word.
uint32_t modulation_word() {
    return uint32_t(s_mod_r & 0xFF) | uint32_t(s_mod_g & 0xFF) << 8 | uint32_t(s_mod_b & 0xFF) << 16;
}

// The flat batch takes n more vertices of a mode and key; what it holds is
// drawn first when the key differs or the room is gone.
void flat_batch_key(int mode, int semi, int room_limit, bool at_least) {
    if (s_fb_n > 0 && (s_fb_mode != mode || s_fb_semi != semi || s_fb_mask != s_mask_set)) flush_flat_batch();
    if (at_least ? s_fb_n >= room_limit : s_fb_n > room_limit) flush_flat_batch();
    s_fb_mode = mode;
    s_fb_semi = semi;
    s_fb_mask = s_mask_set;
}

inline int sign_of(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// One axis of the limits: a range whose ends lie in different 256-texel
// pages reaches the whole page, else the ends within it.
void page_limits(int lo, int hi, int *out_lo, int *out_hi) {
    if ((lo >> 8) != (hi >> 8)) {
        *out_lo = 0;
        *out_hi = 255;
    } else {
        *out_lo = lo & 255;
        *out_hi = hi & 255;
    }
}

// The textured batch's key of one primitive.
struct TexKey {
    int semi, mask, filter, twin[4], gate;
    uint32_t bank;
    int live_clut;
    bool alone;  // may not share a batch
};

int flush_reason(const TexKey &k) {
    if (k.bank != s_tb_bank_tex || k.live_clut != s_tb_bank_live_clut || k.alone) return kReasonBank;
    if (k.semi != s_tb_semi) return kReasonBlend;
    if (k.mask != s_tb_mask) return kReasonMask;
    if (k.filter != s_tb_filter) return kReasonFilter;
    if (k.gate != s_tb_gate) return kReasonGate;
    for (int i = 0; i < 4; ++i)
        if (k.twin[i] != s_tb_twin[i]) return kReasonWindow;
    if (s_tb_n >= kTexBatchFull) return kReasonFull;
    return -1;
}

// An inclusive rectangle meets the pack box.
bool meets_pack_box(int x0, int y0, int x1, int y1) {
    const GlDirtyBox &b = s_pack_dirty;
    return b.valid && x0 <= b.x1 && x1 >= b.x0 && y0 <= b.y1 && y1 >= b.y0;
}

inline void end_triangle() {
    s_pc_valid = 0;
    s_pq_valid = 0;
}

}  // namespace

// The quad (renderers/line_quad.h) covers the pixels the console's line
// walk visits, steps at exact halves included.
void line_to_quad(const GlGeoVertex line[2], GlGeoVertex quad[6]) {
    const LineQuad q = line_quad_corners(line[0].x, line[0].y, line[1].x, line[1].y);
    for (int k = 0; k < 6; ++k) {
        quad[k] = line[k & 1];
        quad[k].x = q.x[k];
        quad[k].y = q.y[k];
    }
}

void gpu_geometry(int n, const int *xs, const int *ys, const uint16_t *colours, int precise) {
    flush_tex_batch();
    flush_uploads_if_queued();
    mark_prim_dirty(xs, ys, n);
    const int semi = blend_mode();
    if (n == 3) {
        flat_batch_key(GL_TRIANGLES, semi, kFlatTriangleRoom, false);
        const bool pc = precise && s_pc_valid;
        for (int i = 0; i < 3; ++i)
            s_fb[s_fb_n++] = geo_vertex(pc ? s_pc_x[i] : float(xs[i]), pc ? s_pc_y[i] : float(ys[i]), colours[i]);
        return;
    }
    // Lines are quads at every scale, so that both end points are drawn at
    // 1x as above it.
    const GlGeoVertex line[2] = {geo_vertex(float(xs[0]), float(ys[0]), colours[0]),
                                 geo_vertex(float(xs[1]), float(ys[1]), colours[1])};
    const int gate = bd_prim_gate(xs, 2, 0);
    if (gate) flush_flat_batch();
    flat_batch_key(GL_TRIANGLES, semi, kFlatQuadFull, true);
    line_to_quad(line, s_fb + s_fb_n);
    s_fb_n += 6;
    // A gated line is drawn at once (into the wide target with its gate).
    if (gate) flush_flat_batch();
}

GlTexLimits tex_limits_triangle(const int *xs, const int *ys, int *us, int *vs) {
    const int64_t det = int64_t(xs[1] - xs[0]) * (ys[2] - ys[0]) - int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
    int lim[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        int *c = axis == 0 ? us : vs;
        int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
        if (det != 0) {
            int gx = sign_of(int64_t(c[0]) * (ys[1] - ys[2]) + int64_t(c[1]) * (ys[2] - ys[0]) +
                             int64_t(c[2]) * (ys[0] - ys[1]));
            int gy = sign_of(int64_t(c[0]) * (xs[2] - xs[1]) + int64_t(c[1]) * (xs[0] - xs[2]) +
                             int64_t(c[2]) * (xs[1] - xs[0]));
            if (det < 0) {
                gx = -gx;
                gy = -gy;
            }
            // Only a coordinate that follows one axis alone has a direction.
            const int g = (gx != 0) != (gy != 0) ? gx + gy : 0;
            if (g > 0 && lo < hi)
                --hi;
            else if (g < 0 && lo < hi)
                ++lo;
            // Falling along its axis, the pixel reads the texel before the
            // sample point: one more on every vertex.
            if (g < 0)
                for (int i = 0; i < 3; ++i) ++c[i];
        }
        page_limits(lo, hi, &lim[axis][0], &lim[axis][1]);
    }
    return GlTexLimits{lim[0][0], lim[1][0], lim[0][1], lim[1][1]};
}

void gpu_textured_triangle(const int *xs_in, const int *ys_in, const int *us_in, const int *vs_in,
                           const uint32_t *colours, int texpage, int clut_x, int clut_y, int raw, int mode,
                           const GlTexLimits *given) {
    int xs[3], ys[3], us[3], vs[3];
    for (int i = 0; i < 3; ++i) {
        xs[i] = xs_in[i];
        ys[i] = ys_in[i];
        us[i] = us_in[i];
        vs[i] = vs_in[i];
    }
    // 1. Limits, the primitive counted, the page decoded.
    const GlTexLimits limits = given ? *given : tex_limits_triangle(xs, ys, us, vs);
    ++s_scene_prims_tex;
    const int page_x = (texpage & 15) * 64, page_y = ((texpage >> 4) & 1) * 256;
    const int depth = std::min((texpage >> 7) & 3, 2);
    const int page_w = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    const int clut_w = depth == 0 ? 16 : 256;
    // 2.
    flush_uploads_if_queued();
    // 3. The raw texture must hold what the GPU drew where this samples.
    const bool clut_meets = depth < 2 && meets_pack_box(clut_x, clut_y, clut_x + clut_w - 1, clut_y);
    if (s_selected_bank_tex) {
        if (s_selected_bank_live_clut && clut_meets) {
            flush_batches();
            pack_flush();
        }
    } else if (meets_pack_box(page_x, page_y, page_x + page_w - 1, page_y + 255) || clut_meets) {
        flush_flat_batch();
        flush_tex_batch();
        if (s_pack_dirty.valid) pack_flush();
    }
    // 4.
    mark_prim_dirty(xs, ys, 3);
    flush_flat_batch();
    // 5, 6. The key.
    TexKey k{};
    k.twin[0] = s_tw_mask_x;
    k.twin[1] = s_tw_mask_y;
    k.twin[2] = s_tw_off_x;
    k.twin[3] = s_tw_off_y;
    k.gate = bd_prim_gate(xs, 3, 1);
    k.semi = mode < 0 ? -1 : s_mask_check ? mode : mode == 2 ? 2 : 4;
    k.mask = s_mask_set;
    k.filter = s_tex_filter;
    k.bank = s_selected_bank_tex;
    k.live_clut = s_selected_bank_live_clut;
    k.alone = mode >= 0 && !mod_texture_bank_batchable(s_selected_bank_tex != 0, s_mask_check, mode);
    // 7.
    if (s_tb_n > 0) {
        const int reason = flush_reason(k);
        if (reason >= 0) {
            ++s_batch_reason[reason];
            flush_tex_batch();
        }
    }
    // 8.
    if (s_tb_n == 0) {
        s_tb_semi = k.semi;
        s_tb_mask = k.mask;
        s_tb_filter = k.filter;
        for (int i = 0; i < 4; ++i) s_tb_twin[i] = k.twin[i];
        s_tb_gate = k.gate;
        s_tb_bank_tex = k.bank;
        s_tb_bank_live_clut = k.live_clut;
    }
    // 9.
    for (int i = 0; i < 3; ++i) {
        GlTexVertex &t = s_tb[s_tb_n++];
        t.x = s_pc_valid ? s_pc_x[i] : float(xs[i]);
        t.y = s_pc_valid ? s_pc_y[i] : float(ys[i]);
        t.u = float(us[i]);
        t.v = float(vs[i]);
        t.r = float(colours[i] & 0xFF) / 255.0f;
        t.g = float((colours[i] >> 8) & 0xFF) / 255.0f;
        t.b = float((colours[i] >> 16) & 0xFF) / 255.0f;
        t.a = 1.0f;
        t.tpage_x = float(page_x);
        t.tpage_y = float(page_y);
        t.clut_x = float(clut_x);
        t.clut_y = float(clut_y);
        t.depth = float(depth);
        t.raw = raw ? 1.0f : 0.0f;
        t.u_min = float(limits.u_min);
        t.v_min = float(limits.v_min);
        t.u_max = float(limits.u_max);
        t.v_max = float(limits.v_max);
        t.semi = mode < 0 ? 0.0f : float(mode + 1);
        t.q = s_pq_valid ? s_pq[i] : 0.0f;
    }
    // 10.
    if (k.alone) flush_tex_batch();
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int mode) {
    // Per axis: a rising span stops one short of its end, a falling one
    // starts one past its end and moves its vertex values up by one.
    auto axis = [](int *a, int *b, int *lo_out, int *hi_out) {
        int lo = std::min(*a, *b), hi = std::max(*a, *b);
        const bool falling = *b < *a;
        if (*b > *a && lo < hi) --hi;
        if (falling && lo < hi) ++lo;
        page_limits(lo, hi, lo_out, hi_out);
        if (falling) {
            ++*a;
            ++*b;
        }
    };
    GlTexLimits lim{};
    axis(&u0, &u1, &lim.u_min, &lim.u_max);
    axis(&v0, &v1, &lim.v_min, &lim.v_max);
    const uint32_t mod = modulation_word();
    const uint32_t colours[3] = {mod, mod, mod};
    // Rectangles carry no sub-pixel vertices.
    const int pc = s_pc_valid;
    s_pc_valid = 0;
    const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h}, ua[3] = {u0, u1, u0}, va[3] = {v0, v0, v1};
    gpu_textured_triangle(xa, ya, ua, va, colours, texpage, clut_x, clut_y, s_mod_raw, mode, &lim);
    const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h}, ub[3] = {u1, u0, u1}, vb[3] = {v0, v1, v1};
    gpu_textured_triangle(xb, yb, ub, vb, colours, texpage, clut_x, clut_y, s_mod_raw, mode, &lim);
    s_pc_valid = pc;
}

}  // namespace glr

using namespace glr;

extern "C" {

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
    if (!s_raster_ok) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const uint16_t cs[3] = {colour, colour, colour};
    gpu_geometry(3, xs, ys, cs, 1);
    s_pc_valid = 0;
    s_pq_valid = 0;
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    if (!s_raster_ok) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const uint16_t cs[3] = {c0, c1, c2};
    gpu_geometry(3, xs, ys, cs, 1);
    s_pc_valid = 0;
    s_pq_valid = 0;
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_flat_rect(x, y, w, h, colour);
    if (!s_raster_ok || w < 1 || h < 1) return;
    // A rectangle over the framebuffer's whole width fills the native-wide
    // surface's rows across its full width instead: its own triangles are
    // flushed while the surface's redraw is suppressed, so a semi-transparent
    // backdrop blends once.
    const bool backdrop = wide_rect_is_backdrop(x, w) != 0;
    if (backdrop) {
        flush_batches();
        s_wide_suppress = 1;
    }
    const uint16_t cs[3] = {colour, colour, colour};
    const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
    gpu_geometry(3, xa, ya, cs, 0);
    const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
    gpu_geometry(3, xb, yb, cs, 0);
    if (!backdrop) return;
    flush_flat_batch();
    s_wide_suppress = 0;
    wide_backdrop_band(y, h, geo_vertex(0.0f, 0.0f, colour), blend_mode());
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_line(x0, y0, x1, y1, colour);
    if (!s_raster_ok) return;
    const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
    const uint16_t cs[2] = {colour, colour};
    gpu_geometry(2, xs, ys, cs, 0);
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
    if (!s_raster_ok) return;
    const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
    const uint16_t cs[2] = {c0, c1};
    gpu_geometry(2, xs, ys, cs, 0);
}

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    if (s_cpu_auth_dual || !s_raster_ok)
        sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    if (!s_raster_ok) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t mod = modulation_word();
    const uint32_t cs[3] = {mod, mod, mod};
    gpu_textured_triangle(xs, ys, us, vs, cs, texpage, clut_x, clut_y, s_mod_raw, blend_mode(), nullptr);
    s_pc_valid = 0;
    s_pq_valid = 0;
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                       int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                       uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw_texture) {
    if (s_cpu_auth_dual || !s_raster_ok)
        sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
                                         clut_y, texpage, raw_texture);
    if (!s_raster_ok) return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t cs[3] = {c0 & 0xFFFFFF, c1 & 0xFFFFFF, c2 & 0xFFFFFF};
    gpu_textured_triangle(xs, ys, us, vs, cs, texpage, clut_x, clut_y, raw_texture, blend_mode(), nullptr);
    s_pc_valid = 0;
    s_pq_valid = 0;
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
    if (s_cpu_auth_dual || !s_raster_ok) sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
    if (!s_raster_ok || w < 1 || h < 1) return;
    gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, blend_mode());
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                   uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    if (s_cpu_auth_dual || !s_raster_ok)
        sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    if (!s_raster_ok || w < 1 || h < 1) return;
    gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, blend_mode());
}

}  // extern "C"
