// The Vulkan backend's textured drawing: the four texture slots, the
// texel limits (and the one-texel shift of textures drawn backwards), the
// render-to-texture check that packs what was drawn under a page or CLUT
// before sampling it, the textured batch under its keys, and its flush in
// two draws: opaque batches draw colour and then mark the mask bit of the
// STP texels in the stencil plane; semi-transparent ones draw their opaque
// texels and then blend the STP texels. Semi-transparent batches (and those
// under the mask check) are cut into groups of triangles that share no
// pixel, the two draws given group by group inside the one pass, so that
// the batch draws what the triangles drawn one by one draw.
#include <algorithm>
#include <cstring>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

constexpr uint32_t kTexVertices = 24576;

// One textured vertex (76 bytes), every field f32.
struct TexVertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, depth, raw, u_min, v_min, u_max, v_max, weight;
};
static_assert(sizeof(TexVertex) == kTexVertexBytes);

// The limits of one axis from its adjusted min and max: both in the same
// 256-texel run, or the whole run.
void axis_limits(int lo, int hi, int *out_lo, int *out_hi) {
    if ((lo >> 8) == (hi >> 8)) {
        *out_lo = lo & 255;
        *out_hi = hi & 255;
    } else {
        *out_lo = 0;
        *out_hi = 255;
    }
}

// The gradient numerator that decides an axis: the one screen axis along
// which the coordinate changes, 0 when it changes along both.
int64_t single_axis(int64_t along_x, int64_t along_y) {
    if (along_x == 0) return along_y;
    if (along_y == 0) return along_x;
    return 0;
}

// One coordinate axis of a triangle: the far texel of a forward run is
// left out; a backward run leaves out its first and moves by one.
void adjust_axis(int64_t l, int *mn, int *mx, int *coords) {
    if (l > 0 && *mn < *mx) {
        (*mx)--;
    } else if (l < 0) {
        if (*mn < *mx) (*mn)++;
        for (int i = 0; i < 3; i++) coords[i]++;
    }
}

bool overlaps(const PackRect &r, int x0, int y0, int x1, int y1) {
    return r.x0 <= x1 && r.x1 >= x0 && r.y0 <= y1 && r.y1 >= y0;
}

// What was drawn under the page (or, for 4- and 8-bit texels, the CLUT row)
// since the last pack reaches the raw mirror before it is sampled.
void render_to_texture_check(int depth, int page_x, int page_y, int clut_x, int clut_y) {
    if (!s_pack_dirty.active) return;
    const int width = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    bool hit = overlaps(s_pack_dirty, page_x, page_y, page_x + width - 1, page_y + 255);
    if (!hit && depth < 2) hit = overlaps(s_pack_dirty, clut_x, clut_y, clut_x + (depth == 0 ? 15 : 255), clut_y);
    if (!hit) return;
    flush_tex_batch();
    if (s_ready && s_pack_dirty.active) pack_flush();
}

// The groups of the current batch. A triangle joins the open group when
// it covers no pixel an earlier one of the group may cover: its bounding box
// meets none of theirs (kept as a bitmap of VRAM, boxes clamped into it,
// which keeps every meeting), or it meets only the triangle just before,
// across their shared edge (the two halves of a quad or rectangle, which
// the rasteriser's fill rule keeps apart). Else a new group begins.
constexpr int kGroupCuts = 1024;
constexpr int kCoverWords = 1024 / 64;

struct TriBox {
    int x0, y0, x1, y1;
};

uint64_t s_cover[512][kCoverWords];
TriBox s_cover_box{};  // the union of what s_cover holds
bool s_cover_any = false;
// The triangle just before, not yet in s_cover.
TriBox s_last_box{};
int s_last_xs[3], s_last_ys[3];
bool s_last_pc = false;
// Vertex offsets from the batch's first where groups after the first begin.
uint32_t s_cuts[kGroupCuts];
int s_ncuts = 0;

TriBox tri_box(const int *xs, const int *ys, bool pc) {
    TriBox b{std::min({xs[0], xs[1], xs[2]}), std::min({ys[0], ys[1], ys[2]}), std::max({xs[0], xs[1], xs[2]}),
             std::max({ys[0], ys[1], ys[2]})};
    // Sub-pixel positions may reach one pixel further right and down.
    if (pc) {
        b.x1++;
        b.y1++;
    }
    b.x0 = std::clamp(b.x0, 0, 1023);
    b.x1 = std::clamp(b.x1, 0, 1023);
    b.y0 = std::clamp(b.y0, 0, 511);
    b.y1 = std::clamp(b.y1, 0, 511);
    return b;
}

bool boxes_meet(const TriBox &a, const TriBox &b) {
    return a.x0 <= b.x1 && a.x1 >= b.x0 && a.y0 <= b.y1 && a.y1 >= b.y0;
}

// The bits of word w that columns x0..x1 cover.
uint64_t cover_bits(int w, int x0, int x1) {
    const int lo = std::max(x0 - w * 64, 0), hi = std::min(x1 - w * 64, 63);
    const uint64_t upto = hi == 63 ? ~uint64_t(0) : (uint64_t(1) << (hi + 1)) - 1;
    return upto & ~((uint64_t(1) << lo) - 1);
}

bool cover_hits(const TriBox &b) {
    if (!s_cover_any || !boxes_meet(b, s_cover_box)) return false;
    for (int y = b.y0; y <= b.y1; y++)
        for (int w = b.x0 >> 6; w <= b.x1 >> 6; w++)
            if (s_cover[y][w] & cover_bits(w, b.x0, b.x1)) return true;
    return false;
}

void cover_add(const TriBox &b) {
    for (int y = b.y0; y <= b.y1; y++)
        for (int w = b.x0 >> 6; w <= b.x1 >> 6; w++) s_cover[y][w] |= cover_bits(w, b.x0, b.x1);
    s_cover_box = s_cover_any ? TriBox{std::min(s_cover_box.x0, b.x0), std::min(s_cover_box.y0, b.y0),
                                       std::max(s_cover_box.x1, b.x1), std::max(s_cover_box.y1, b.y1)}
                              : b;
    s_cover_any = true;
}

void cover_clear() {
    if (!s_cover_any) return;
    for (int y = s_cover_box.y0; y <= s_cover_box.y1; y++)
        for (int w = s_cover_box.x0 >> 6; w <= s_cover_box.x1 >> 6; w++) s_cover[y][w] = 0;
    s_cover_any = false;
}

int64_t edge_side(int ax, int ay, int bx, int by, int px, int py) {
    return int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
}

// The triangles share two corners and lie on opposite sides of that edge.
bool across_shared_edge(const int *axs, const int *ays, const int *bxs, const int *bys) {
    int shared_a[3], shared_b[3], n = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (axs[i] == bxs[j] && ays[i] == bys[j] && n < 3) {
                shared_a[n] = i;
                shared_b[n] = j;
                n++;
            }
    if (n != 2 || shared_a[0] == shared_a[1] || shared_b[0] == shared_b[1]) return false;
    const int ea = 3 - shared_a[0] - shared_a[1], eb = 3 - shared_b[0] - shared_b[1];
    const int px = axs[shared_a[0]], py = ays[shared_a[0]], qx = axs[shared_a[1]], qy = ays[shared_a[1]];
    const int64_t sa = edge_side(px, py, qx, qy, axs[ea], ays[ea]);
    const int64_t sb = edge_side(px, py, qx, qy, bxs[eb], bys[eb]);
    return (sa > 0 && sb < 0) || (sa < 0 && sb > 0);
}

void group_keep_last(const int *xs, const int *ys, bool pc, const TriBox &b) {
    s_last_box = b;
    for (int i = 0; i < 3; i++) {
        s_last_xs[i] = xs[i];
        s_last_ys[i] = ys[i];
    }
    s_last_pc = pc;
}

// The batch's first triangle opens its first group.
void group_begin(const int *xs, const int *ys, bool pc) {
    cover_clear();
    s_ncuts = 0;
    group_keep_last(xs, ys, pc, tri_box(xs, ys, pc));
}

// A further triangle of a grouped batch joins the open group or begins the
// next; false (nothing changed) when the batch holds all the groups it can.
bool group_join(const int *xs, const int *ys, bool pc) {
    const TriBox b = tri_box(xs, ys, pc);
    const bool apart_from_last = !boxes_meet(b, s_last_box) ||
                                 (!pc && !s_last_pc && across_shared_edge(s_last_xs, s_last_ys, xs, ys));
    if (apart_from_last && !cover_hits(b)) {
        cover_add(s_last_box);
    } else {
        if (s_ncuts == kGroupCuts) return false;
        s_cuts[s_ncuts++] = s_tcount;
        cover_clear();
    }
    group_keep_last(xs, ys, pc, b);
    return true;
}

// Semi-transparent batches and those under the mask check draw by groups.
bool batch_grouped() { return s_tb_semi >= 0 || s_tb_check; }

bool same_keys(int semi) {
    return semi == s_tb_semi && s_mask_set == s_tb_mask && s_mask_check == s_tb_check &&
           s_texfilter == s_tb_filter && s_tw_mask_x == s_tb_twin[0] && s_tw_mask_y == s_tb_twin[1] &&
           s_tw_off_x == s_tb_twin[2] && s_tw_off_y == s_tb_twin[3];
}

void adopt_keys(int semi) {
    s_tb_semi = semi;
    s_tb_mask = s_mask_set;
    s_tb_check = s_mask_check;
    s_tb_twin[0] = s_tw_mask_x;
    s_tb_twin[1] = s_tw_mask_y;
    s_tb_twin[2] = s_tw_off_x;
    s_tb_twin[3] = s_tw_off_y;
    s_tb_filter = s_texfilter;
}

// The semi-transparency of a slot's primitive: its mode, or -1 for opaque.
int slot_semi() { return s_semi_en ? s_semi_mode : -1; }

void mod_colours(float out[9]) {
    for (int i = 0; i < 3; i++) {
        out[3 * i + 0] = float(s_mod_r) / 255.0f;
        out[3 * i + 1] = float(s_mod_g) / 255.0f;
        out[3 * i + 2] = float(s_mod_b) / 255.0f;
    }
}

// The two draws of a batch over the target whose pass is begun.
void draw_passes(VkCommandBuffer cb, float x_off, float x_half, uint32_t first, uint32_t n, int ncuts) {
    const StencilChoice st = stencil_choice(s_tb_check, s_tb_mask);
    const bool semi = s_tb_semi >= 0;
    struct Draw {
        VkPipeline pipe;
        uint32_t reference;
        int32_t pass;
    };
    const uint32_t mark_ref = s_tb_check ? 0u : 1u;
    const int mark_mode = s_tb_check ? 2 : 0;
    const Draw draws[2] = {
        {get_pipeline(kPipeTex, 0, st.mode, 0), st.reference, semi ? 1 : 0},
        semi ? Draw{get_pipeline(kPipeTex, s_tb_semi + 1, mark_mode, 0), mark_ref, 2}
             : Draw{get_pipeline(kPipeTex, 0, mark_mode, 1), mark_ref, 2},
    };
    const VkDeviceSize offset = 0;
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_tex, 0, 1, &s_ds_tex, 0, nullptr);
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_tbuf, &offset);
    // Group by group, both draws each.
    for (int g = 0; g <= ncuts; g++) {
        const uint32_t g0 = g == 0 ? 0 : s_cuts[g - 1], g1 = g == ncuts ? n : s_cuts[g];
        for (const Draw &d : draws) {
            // Without its pipeline (its creation failed) a draw is left out.
            if (!d.pipe) continue;
            struct {
                float shift, x_off, x_half;
                int32_t pass, mask_set, filter, zero[2], twin[4];
            } push{0.5f / float(s_scale) - 0.015625f, x_off, x_half, d.pass, s_tb_mask, s_tb_filter, {0, 0},
                   {s_tb_twin[0], s_tb_twin[1], s_tb_twin[2], s_tb_twin[3]}};
            static_assert(sizeof push == 48);
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, d.pipe);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, d.reference);
            p_vkCmdPushConstants(cb, s_pl_tex, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                 sizeof push, &push);
            p_vkCmdDraw(cb, g1 - g0, 1, first + g0, 0);
        }
    }
    p_vkCmdEndRenderPass(cb);
}

}  // namespace

void rect_axis_limits(int a0, int a1, int *lo, int *hi) {
    int l = std::min(a0, a1), h = std::max(a0, a1);
    if (a1 - a0 > 0 && l < h) {
        h--;
    } else if (a1 - a0 < 0 && l < h) {
        l++;
    }
    axis_limits(l, h, lo, hi);
}

TexLimits triangle_tex_limits(const int *xs, const int *ys, int *us, int *vs) {
    int umin = std::min({us[0], us[1], us[2]}), umax = std::max({us[0], us[1], us[2]});
    int vmin = std::min({vs[0], vs[1], vs[2]}), vmax = std::max({vs[0], vs[1], vs[2]});
    const int64_t x0 = xs[0], x1 = xs[1], x2 = xs[2], y0 = ys[0], y1 = ys[1], y2 = ys[2];
    const int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area != 0) {
        const int64_t u0 = us[0], u1 = us[1], u2 = us[2], v0 = vs[0], v1 = vs[1], v2 = vs[2];
        const int64_t ux = u0 * (y1 - y2) + u1 * (y2 - y0) + u2 * (y0 - y1);
        const int64_t uy = u0 * (x2 - x1) + u1 * (x0 - x2) + u2 * (x1 - x0);
        const int64_t vx = v0 * (y1 - y2) + v1 * (y2 - y0) + v2 * (y0 - y1);
        const int64_t vy = v0 * (x2 - x1) + v1 * (x0 - x2) + v2 * (x1 - x0);
        int64_t lu = single_axis(ux, uy), lv = single_axis(vx, vy);
        if (area < 0) {
            lu = -lu;
            lv = -lv;
        }
        adjust_axis(lu, &umin, &umax, us);
        adjust_axis(lv, &vmin, &vmax, vs);
    }
    TexLimits t{};
    axis_limits(umin, umax, &t.u_min, &t.u_max);
    axis_limits(vmin, vmax, &t.v_min, &t.v_max);
    return t;
}

void gpu_textured_triangle(const int *xs, const int *ys, const int *us_in, const int *vs_in, const float *colours,
                           int texpage, int clut_x, int clut_y, int raw, int semi, const TexLimits *limits) {
    int us[3] = {us_in[0], us_in[1], us_in[2]}, vs[3] = {vs_in[0], vs_in[1], vs_in[2]};
    const TexLimits lim = limits ? *limits : triangle_tex_limits(xs, ys, us, vs);
    const int depth = (texpage >> 7) & 3;
    const int page_x = (texpage & 15) * 64, page_y = (texpage & 16) ? 256 : 0;

    flush_geometry();
    flush_cpu_upload();
    render_to_texture_check(depth, page_x, page_y, clut_x, clut_y);

    if (s_tcount > 0 && !same_keys(semi)) flush_tex_batch();
    if (s_tbase + s_tcount + 3 > kTexVertices) {
        flush_tex_batch();
        if (s_tbase + 3 > kTexVertices) vk_gpu_sync_internal();
    }
    const bool pc = s_pc_valid != 0;
    if (s_tcount > 0 && batch_grouped() && !group_join(xs, ys, pc)) flush_tex_batch();
    if (s_tcount == 0) {
        adopt_keys(semi);
        group_begin(xs, ys, pc);
    }

    for (int i = 0; i < 3; i++) {
        const TexVertex v{s_pc_valid ? s_pc_x[i] : float(xs[i]),
                          s_pc_valid ? s_pc_y[i] : float(ys[i]),
                          float(us[i]),
                          float(vs[i]),
                          colours[3 * i],
                          colours[3 * i + 1],
                          colours[3 * i + 2],
                          1.0f,
                          float(page_x),
                          float(page_y),
                          float(clut_x),
                          float(clut_y),
                          float(depth < 2 ? depth : 2),
                          raw ? 1.0f : 0.0f,
                          float(lim.u_min),
                          float(lim.v_min),
                          float(lim.u_max),
                          float(lim.v_max),
                          s_pq_valid ? s_pq[i] : 0.0f};
        std::memcpy(s_tmap + size_t(s_tbase + s_tcount) * kTexVertexBytes, &v, sizeof v);
        s_tcount++;
    }

    // Sub-pixel positions may reach one pixel further right and down.
    int x0 = std::min({xs[0], xs[1], xs[2]}), x1 = std::max({xs[0], xs[1], xs[2]});
    int y0 = std::min({ys[0], ys[1], ys[2]}), y1 = std::max({ys[0], ys[1], ys[2]});
    if (s_pc_valid) {
        x1++;
        y1++;
    }
    x0 = std::max(x0, s_da_x1);
    y0 = std::max(y0, s_da_y1);
    x1 = std::min(x1, s_da_x2);
    y1 = std::min(y1, s_da_y2);
    if (x0 <= x1 && y0 <= y1) rect_add(&s_pack_dirty, x0, y0, x1, y1);
    s_gpu_dirty = 1;
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int semi) {
    TexLimits lim{};
    rect_axis_limits(u0, u1, &lim.u_min, &lim.u_max);
    rect_axis_limits(v0, v1, &lim.v_min, &lim.v_max);
    // A mirrored span samples from the texel before each edge.
    if (u1 < u0) {
        u0++;
        u1++;
    }
    if (v1 < v0) {
        v0++;
        v1++;
    }
    if (!s_ready) return;
    float colours[9];
    mod_colours(colours);
    const int ax[3] = {x, x + w, x}, ay[3] = {y, y, y + h};
    const int au[3] = {u0, u1, u0}, av[3] = {v0, v0, v1};
    gpu_textured_triangle(ax, ay, au, av, colours, texpage, clut_x, clut_y, s_mod_raw, semi, &lim);
    if (!s_ready) return;
    const int bx[3] = {x + w, x, x + w}, by[3] = {y, y + h, y + h};
    const int bu[3] = {u1, u0, u1}, bv[3] = {v0, v1, v1};
    gpu_textured_triangle(bx, by, bu, bv, colours, texpage, clut_x, clut_y, s_mod_raw, semi, &lim);
}

void flush_tex_batch(void) {
    if (s_tcount == 0 || !s_ready) return;
    const uint32_t n = s_tcount, first = s_tbase;
    const int ncuts = batch_grouped() ? s_ncuts : 0;
    s_tcount = 0;
    s_tbase = first + n;
    s_perf_cur.tex++;
    VkCommandBuffer cb = begin_work();
    if (!cb) return;
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    begin_geo_pass(cb);
    set_vp_scissor(cb);
    draw_passes(cb, 0.0f, 512.0f, first, n, ncuts);
    if (s_wide_cur >= 0) {
        wide_pass_begin(cb);
        draw_passes(cb, float(view_shift + s_wide_offset - s_wide_cur_base), float(s_wide_w) * 0.5f, first, n,
                    ncuts);
    }
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    s_gpu_dirty = 1;
}

}  // namespace vkr

using namespace vkr;

extern "C" {

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    const int semi = slot_semi();
    if (s_ready) {
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        float colours[9];
        mod_colours(colours);
        gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, s_mod_raw, semi, nullptr);
    }
    s_pc_valid = 0;
    s_pq_valid = 0;
}

void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw_texture) {
    const int semi = slot_semi();
    if (s_ready) {
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        const uint32_t cs[3] = {c0, c1, c2};
        float colours[9];
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) colours[3 * i + k] = float((cs[i] >> (8 * k)) & 255) / 255.0f;
        gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, raw_texture, semi, nullptr);
    }
    s_pc_valid = 0;
    s_pq_valid = 0;
}

// The rectangle slots leave the sub-pixel positions and weights as they
// are: the triangles take them whenever they are set.
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
    if (w < 1 || h < 1) return;
    gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, slot_semi());
}

void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
    if (w < 1 || h < 1) return;
    gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, slot_semi());
}

}  // extern "C"
