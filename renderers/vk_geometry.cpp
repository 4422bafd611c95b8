// The Vulkan backend's untextured drawing: flat and Gouraud triangles,
// lines as quads and flat rectangles gathered into the geometry batch under
// its keys (semi-transparency, mask set, mask check), the room rules of the
// vertex buffer, the batch's bounding box, and its flush into the scaled
// VRAM (and once more into the current native-wide surface). The mask bit
// is kept twice: in the alpha of the scaled VRAM and in the stencil plane,
// which the mask check tests.
#include <cmath>
#include <cstring>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// One geometry vertex (24 bytes): VRAM pixel position, colour, mask bit.
struct GeoVertex {
    float x, y, r, g, b, a;
};
static_assert(sizeof(GeoVertex) == kGeoVertexBytes);

int max_int(int a, int b) { return a > b ? a : b; }
int min_int(int a, int b) { return a < b ? a : b; }

// A 15-bit colour (red in bits 0-4) as r, g, b in 0..1.
void colour_of(uint16_t c, float out[3]) {
    out[0] = float(c & 31) / 31.0f;
    out[1] = float((c >> 5) & 31) / 31.0f;
    out[2] = float((c >> 10) & 31) / 31.0f;
}

void adopt_keys(int key) {
    s_geo_semi = key;
    s_geo_mask = s_mask_set;
    s_geo_check = s_mask_check;
}

// The first steps of every untextured slot: the queued CPU uploads and the
// textured batch go first.
void join_geometry() {
    flush_cpu_upload();
    flush_tex_batch();
    const int key = s_semi_en ? s_semi_mode : -1;
    if (s_vcount == 0) {
        adopt_keys(key);
        return;
    }
    if (key != s_geo_semi || s_mask_set != s_geo_mask || s_mask_check != s_geo_check) {
        flush_geometry();
        if (s_vcount == 0) adopt_keys(key);
    }
}

// Room for n more vertices: a full buffer draws the batch, and a buffer
// drawn up to its end is waited for so that the batch starts again at 0.
void make_room(uint32_t n) {
    if (s_vbase + s_vcount + n > kGeoVertices) {
        flush_geometry();
        if (s_vbase + n > kGeoVertices) vk_gpu_sync_internal();
    }
}

void put_vertex(float x, float y, const float c[3]) {
    const GeoVertex v{x, y, c[0], c[1], c[2], s_geo_mask ? 1.0f : 0.0f};
    std::memcpy(s_vmap + size_t(s_vbase + s_vcount) * kGeoVertexBytes, &v, sizeof v);
    s_vcount++;
    rect_add(&s_geo_bbox, int(std::floor(x)), int(std::floor(y)), int(std::ceil(x)), int(std::ceil(y)));
}

void put_triangle(const float *xs, const float *ys, const float (*cols)[3]) {
    make_room(3);
    for (int i = 0; i < 3; i++) put_vertex(xs[i], ys[i], cols[i]);
}

void triangle(const int *xs, const int *ys, const float (*cols)[3]) {
    join_geometry();
    if (s_ready) {
        float fx[3], fy[3];
        for (int i = 0; i < 3; i++) {
            fx[i] = s_pc_valid ? s_pc_x[i] : float(xs[i]);
            fy[i] = s_pc_valid ? s_pc_y[i] : float(ys[i]);
        }
        put_triangle(fx, fy, cols);
    }
    // The sub-pixel positions and weights are the next triangle's only.
    s_pc_valid = 0;
    s_pq_valid = 0;
}

// The batch's draw over one target, in the pass begun on it.
void draw_batch(VkCommandBuffer cb, VkPipeline pipe, uint32_t reference, float x_off, float x_half, uint32_t first,
                uint32_t n) {
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, reference);
    const float push[3] = {0.5f / float(s_scale) - 0.015625f, x_off, x_half};
    p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, push);
    const VkDeviceSize offset = 0;
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &offset);
    p_vkCmdDraw(cb, n, 1, first, 0);
    p_vkCmdEndRenderPass(cb);
}

// Rows y .. y + h of the current surface across its whole width, drawn
// with the current blend and mask state from six vertices consumed at once.
void wide_backdrop_band(int y, int h, const float c[3]) {
    make_room(6);
    const float W = float(s_wide_w), t = float(y), b = float(y + h);
    const float xs[6] = {0, W, W, 0, W, 0}, ys[6] = {t, t, b, t, b, b};
    const uint32_t first = s_vbase;
    for (int i = 0; i < 6; i++) put_vertex(xs[i], ys[i], c);
    s_vbase += 6;
    s_vcount = 0;
    // The band lies outside VRAM's columns: it marks nothing to pack.
    s_geo_bbox.active = 0;
    const int blend = s_semi_en ? s_semi_mode + 1 : 0;
    const StencilChoice st = stencil_choice(s_mask_check, s_mask_set);
    const VkPipeline pipe = get_pipeline(kPipeGeo, blend, st.mode, 0);
    VkCommandBuffer cb = pipe ? begin_work() : VK_NULL_HANDLE;
    if (!cb) return;
    wide_pass_begin(cb);
    const VkRect2D whole{{0, 0}, {uint32_t(s_scale * s_wide_w), uint32_t(kVramH * s_scale)}};
    p_vkCmdSetScissor(cb, 0, 1, &whole);
    draw_batch(cb, pipe, st.reference, 0.0f, W * 0.5f, first, 6);
    s_work_pending = 1;
}

}  // namespace

void rect_add(PackRect *r, int x0, int y0, int x1, int y1) {
    if (!r->active) {
        *r = {1, x0, y0, x1, y1};
        return;
    }
    r->x0 = min_int(r->x0, x0);
    r->y0 = min_int(r->y0, y0);
    r->x1 = max_int(r->x1, x1);
    r->y1 = max_int(r->y1, y1);
}

StencilChoice stencil_choice(int mask_check, int mask_set) {
    if (!mask_check) return {0, uint32_t(mask_set ? 1 : 0)};
    return {mask_set ? 2 : 1, 0};
}

// Pixels are sampled near their top-left corner, so the centre line must
// cross each pixel through its corner: along the major axis the end points
// move to pixel centres, across it by half the slope (a 45-degree line then
// lands on the pixels the console draws in either direction), and an
// axis-aligned line lies on its pixels' centres.
void line_quad(float x0, float y0, float x1, float y1, const float c0[3], const float c1[3]) {
    if (!s_ready) return;
    const LineQuad q = line_quad_corners(x0, y0, x1, y1);
    // Corners 0, 2 and 4 belong to the first end point.
    const float *cols[6] = {c0, c1, c0, c1, c0, c1};
    make_room(6);
    for (int t = 0; t < 2; t++) {
        float tc[3][3];
        for (int k = 0; k < 3; k++) std::memcpy(tc[k], cols[3 * t + k], sizeof tc[k]);
        put_triangle(q.x + 3 * t, q.y + 3 * t, tc);
    }
}

void flush_geometry(void) {
    if (s_vcount == 0 || !s_ready) return;
    const uint32_t n = s_vcount, first = s_vbase;
    s_vcount = 0;
    s_vbase = first + n;
    s_perf_cur.geo++;
    const int blend = s_geo_semi < 0 ? 0 : s_geo_semi + 1;
    const StencilChoice st = stencil_choice(s_geo_check, s_geo_mask);
    // Without its pipeline (its creation failed) the batch is not drawn.
    const VkPipeline pipe = get_pipeline(kPipeGeo, blend, st.mode, 0);
    VkCommandBuffer cb = pipe ? begin_work() : VK_NULL_HANDLE;
    if (cb) {
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        begin_geo_pass(cb);
        set_vp_scissor(cb);
        draw_batch(cb, pipe, st.reference, 0.0f, 512.0f, first, n);
        if (s_wide_cur >= 0 && !s_geo_mirror_suppress) {
            wide_pass_begin(cb);
            draw_batch(cb, pipe, st.reference, float(view_shift + s_wide_offset - s_wide_cur_base),
                       float(s_wide_w) * 0.5f, first, n);
        }
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        s_work_pending = 1;
    }
    s_geo_mirror_suppress = 0;
    if (s_geo_bbox.active) {
        const int x0 = max_int(s_geo_bbox.x0, s_da_x1), y0 = max_int(s_geo_bbox.y0, s_da_y1);
        const int x1 = min_int(s_geo_bbox.x1, s_da_x2), y1 = min_int(s_geo_bbox.y1, s_da_y2);
        if (x0 <= x1 && y0 <= y1) rect_add(&s_pack_dirty, x0, y0, x1, y1);
        s_geo_bbox.active = 0;
    }
    s_gpu_dirty = 1;
}

}  // namespace vkr

using namespace vkr;

extern "C" {

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    float c[3][3];
    for (float(&k)[3] : c) colour_of(colour, k);
    triangle(xs, ys, c);
}

void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    float c[3][3];
    colour_of(c0, c[0]);
    colour_of(c1, c[1]);
    colour_of(c2, c[2]);
    triangle(xs, ys, c);
}

// Lines take neither the sub-pixel positions nor the weights, and leave
// them for the next triangle.
void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    join_geometry();
    float c[3];
    colour_of(colour, c);
    line_quad(float(x0), float(y0), float(x1), float(y1), c, c);
}

void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    join_geometry();
    float a[3], b[3];
    colour_of(c0, a);
    colour_of(c1, b);
    line_quad(float(x0), float(y0), float(x1), float(y1), a, b);
}

// Each half is under its own room rule, so the two can land in different
// batches. A rectangle over the current framebuffer's whole width is a
// backdrop: drawn into VRAM only, then across the surface's full width.
void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    const int cw = s_wide_w - 2 * s_wide_offset;
    const bool backdrop = s_wide_cur >= 0 && cw > 0 && x <= s_wide_cur_base && x + w - s_wide_cur_base >= cw;
    if (backdrop) {
        flush_tex_batch();
        flush_geometry();
    }
    join_geometry();
    if (!s_ready) return;
    float c[3][3];
    for (float(&k)[3] : c) colour_of(colour, k);
    const float l = float(x), t = float(y), r = float(x + w), b = float(y + h);
    const float ax[3] = {l, r, r}, ay[3] = {t, t, b};
    const float bx[3] = {l, r, l}, by[3] = {t, b, b};
    if (backdrop) s_geo_mirror_suppress = 1;
    put_triangle(ax, ay, c);
    put_triangle(bx, by, c);
    if (!backdrop) return;
    flush_geometry();
    if (s_wide_cur >= 0 && s_ready) wide_backdrop_band(y, h, c[0]);
}

}  // extern "C"
