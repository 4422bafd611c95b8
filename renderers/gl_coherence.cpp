// The OpenGL renderer's two copies of VRAM kept coherent: which copy is the
// authority (dual raster or GPU authority), the CPU-side slots that write
// the CPU copy and queue it for upload, the reading slots that first make
// the CPU copy current (reading back only the box the GPU drew), the
// coherence event ring with the present-dirty tile map, the 24-bit display
// policy, and the host's entry points.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_neighbours.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"

namespace glr {

GlCoherenceEntry s_coh_ring[kCoherenceRing];
uint64_t s_coh_seq = 0;
uint64_t s_probe_dirty_marks = 0;

namespace {

constexpr int kTile = 16;      // present tiles are 16x16 VRAM pixels
constexpr int kForcedPresents = 8;
constexpr int kDiffSampleEvery = 977;
constexpr int kDiffSamples = 8;

inline uint16_t u16_of(int v) { return uint16_t(v); }

}  // namespace

void coh_record(int kind, int x0, int y0, int x1, int y1) {
    GlCoherenceEntry &e = s_coh_ring[s_coh_seq & (kCoherenceRing - 1)];
    e.frame = uint32_t(s_frame_count);
    e.kind = uint8_t(kind);
    e.x0 = u16_of(x0);
    e.y0 = u16_of(y0);
    e.x1 = u16_of(x1);
    e.y1 = u16_of(y1);
    ++s_coh_seq;
    if (kind == kCohUpload || kind == kCohFill || kind == kCohCopyDest || kind == kCohPrimitive)
        present_mark_rect(x0, y0, x1, y1);
}

void present_mark_rect(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int r = y0 / kTile; r <= y1 / kTile; ++r)
        for (int c = x0 / kTile; c <= x1 / kTile; ++c) s_present_dirty[r] |= uint64_t(1) << c;
    ++s_probe_dirty_marks;
}

void box_grow(GlDirtyBox *box, int x0, int y0, int x1, int y1) {
    if (!box->valid) {
        *box = GlDirtyBox{x0, y0, x1, y1, 1};
        return;
    }
    box->x0 = std::min(box->x0, x0);
    box->y0 = std::min(box->y0, y0);
    box->x1 = std::max(box->x1, x1);
    box->y1 = std::max(box->y1, y1);
}

void mark_prim_dirty(const int *xs, const int *ys, int n) {
    ++s_scene_prims;
    ++s_bdg_prims;
    if (s_ptrace_n < 200) ++s_ptrace_n;
    int x0 = xs[0], y0 = ys[0], x1 = xs[0], y1 = ys[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, xs[i]);
        y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]);
        y1 = std::max(y1, ys[i]);
    }
    // Sub-pixel vertices may reach one pixel further right and down.
    if (s_pc_valid && n == 3) {
        ++x1;
        ++y1;
    }
    const int ax0 = std::max(x0, s_area_x1), ay0 = std::max(y0, s_area_y1);
    const int ax1 = std::min(x1, s_area_x2), ay1 = std::min(y1, s_area_y2);
    const int cx0 = std::max(ax0, 0), cy0 = std::max(ay0, 0);
    const int cx1 = std::min(ax1, kVramW - 1), cy1 = std::min(ay1, kVramH - 1);
    if (cx0 <= cx1 && cy0 <= cy1) {
        box_grow(&s_pack_dirty, cx0, cy0, cx1, cy1);
        if (s_out_scale > 1) box_grow(&s_stencil_stale, cx0, cy0, cx1, cy1);
        if (!s_cpu_auth_dual) box_grow(&s_cpu_dirty, cx0, cy0, cx1, cy1);
    }
    // Even a primitive that draws nothing leaves the GPU copy newer: the
    // next readback covers the box, or all of VRAM.
    if (!s_cpu_auth_dual) s_gpu_dirty = 1;
    coh_record(kCohPrimitive, ax0, ay0, ax1, ay1);
}

void ensure_cpu(void) {
    flush_flat_batch();
    flush_tex_batch();
    if (s_raster_ok) {
        flush_uploads_if_queued();
        if (s_pack_dirty.valid) pack_flush();
    }
    GlDirtyBox b = s_cpu_dirty;
    if (!b.valid) b = GlDirtyBox{0, 0, kVramW - 1, kVramH - 1, 1};
    const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    if (s_vram && w > 0 && h > 0) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
        p_glPixelStorei(GL_PACK_ROW_LENGTH, kVramW);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
        p_glReadPixels(b.x0, b.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                       s_vram + size_t(b.y0) * kVramW + size_t(b.x0));
        p_glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = 0;
    coh_record(kCohReadback, b.x0, b.y0, b.x1, b.y1);
}

void make_cpu_current(void) {
    if (!s_raster_ok || !s_gpu_dirty) return;
    if (s_cpu_auth_dual || psx_netplay_active()) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
        return;
    }
    ensure_cpu();
}

namespace {

// The displayed 24-bit band: three bytes a pixel, in 16-bit words.
struct Band {
    int x, y, w, h;
};

Band display_band() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    Band b;
    b.x = int(info.display_x & 1023);
    b.y = int(info.display_y & 511);
    b.w = std::max(8, (int(info.width) * 3 + 1) / 2);
    b.h = std::max(1, int(info.height));
    return b;
}

// A transfer that looks like a frame of the 24-bit picture.
bool looks_like_frame(int x, int y, int w, int h, const Band &b) {
    if (w <= 256 && h <= 256) return false;
    x &= 1023;
    y &= 511;
    const bool overlaps = x < b.x + b.w && x + w > b.x && y < b.y + b.h && y + h > b.y;
    if (!overlaps) return false;
    const bool rows_match = h >= b.h - 8 && h <= b.h + 16 && int64_t(w) * 4 >= int64_t(b.w) * 3;
    const bool area_match = int64_t(w) * h * 2 >= int64_t(b.w) * b.h;
    return rows_match || area_match;
}

// Zeros on the raw texture over an inclusive rectangle.
void clear_raw_rect(int x0, int y0, int x1, int y1) {
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0 || !s_conv) return;
    std::memset(s_conv, 0, size_t(w) * size_t(h) * 2);
    p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, s_conv);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glBindTexture(GL_TEXTURE_2D, 0);
}

// What the end of a 24-bit display clears: the GPU copy of the skipped
// area (the picture was shown from the CPU copy).
void depth24_clear_skipped() {
    const GlDirtyBox b = s_d24_skip_fb;
    flush_flat_batch();
    flush_tex_batch();
    hiw_flush_queue();
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(b.x0 * s, b.y0 * s, (b.x1 - b.x0 + 1) * s, (b.y1 - b.y0 + 1) * s);
    p_glStencilMask(0xFF);
    p_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    clear_raw_rect(b.x0, b.y0, b.x1, b.y1);
    box_grow(&s_pack_dirty, b.x0, b.y0, b.x1, b.y1);
    if (!s_cpu_auth_dual) {
        box_grow(&s_cpu_dirty, b.x0, b.y0, b.x1, b.y1);
        s_gpu_dirty = 1;
    }
    present_mark_rect(b.x0, b.y0, b.x1, b.y1);
    s_d24_skip_fb.valid = 0;
}

}  // namespace

void depth24_mark_scanout_band(void) {
    const Band b = display_band();
    const int x1 = std::min(b.x + b.w - 1, kVramW - 1), y1 = std::min(b.y + b.h - 1, kVramH - 1);
    box_grow(&s_d24_skip_fb, b.x, b.y, x1, y1);
}

void depth24_upload_policy(void) {
    const int d = gpu_display_is_depth24() ? 1 : 0;
    if (d && !s_depth24_skip_up) {
        // Entering: what the guest queued before the switch (textures,
        // CLUTs) still goes to the GPU copy.
        make_cpu_current();
        if (s_raster_ok) flush_uploads_if_queued();
        s_d24_skip_fb.valid = 0;
    } else if (!d && s_depth24_skip_up) {
        if (s_raster_ok) {
            if (s_d24_skip_fb.valid) depth24_clear_skipped();
            flush_uploads_if_queued();
        }
        gpu_depth24_upload_span_reset();
        s_last_present_path = -1;
        std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
        s_force_present_remaining = kForcedPresents;
        s_hold_kind = 0;
    }
    s_depth24_skip_up = d;
}

}  // namespace glr

using namespace glr;

extern "C" {

// The policy runs before the CPU copy is written: entering a 24-bit
// display may read the GPU copy back, which must not cover the new words.
void glb_vram_write(int x, int y, uint16_t pixel) {
    if (s_pass_active && !pass_guard_write("poke", x & (kVramW - 1), y & (kVramH - 1), 1, 1)) return;
    depth24_upload_policy();
    sw_vram_write(x, y, pixel);
    up_add(x & 1023, y & 511, x & 1023, y & 511);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
    if (s_pass_active && !pass_guard_write("upload", x, y, w, h)) return;
    depth24_upload_policy();
    sw_vram_transfer_in(x, y, w, h, src);
    bool queue = true;
    if (s_depth24_skip_up && gpu_display_is_depth24()) {
        const Band b = display_band();
        if (looks_like_frame(x, y, w, h, b)) {
            if (w >= kVramW && h >= kVramH) {
                s_d24_skip_fb.valid = 0;
            } else {
                queue = false;
            }
            depth24_mark_scanout_band();
        }
    }
    if (queue) up_add_transfer(x, y, w, h);
    coh_record(kCohTransfer, x, y, x + w - 1, y + h - 1);
}

uint16_t glb_vram_read(int x, int y) {
    make_cpu_current();
    return sw_vram_read(x, y);
}

void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
    make_cpu_current();
    sw_vram_transfer_out(x, y, w, h, dst);
}

int glb_render_display(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h) {
    make_cpu_current();
    return sw_render_display(argb_out, stride_bytes, x, y, w, h);
}

int glb_render_display_hires(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h) {
    make_cpu_current();
    return sw_render_display_hires(argb_out, stride_bytes, x, y, w, h);
}

// Turning dual raster on drops the GPU-newer state unread: a caller that
// switches a running renderer first synchronises.
void gl_renderer_set_cpu_auth_dual(int on) {
    s_cpu_auth_dual = on != 0;
    if (s_cpu_auth_dual) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
}

int gl_renderer_cpu_auth_dual(void) { return s_cpu_auth_dual; }

void gl_renderer_sync_cpu(void) { make_cpu_current(); }

void gl_renderer_flush_cpu_uploads(void) {
    if (!s_raster_ok) return;
    flush_flat_batch();
    flush_tex_batch();
    flush_uploads_if_queued();
}

void gl_renderer_restage_vram_after_savestate(void) {
    if (!s_raster_ok) return;
    s_up_nrects = 0;
    s_d24_skip_fb.valid = 0;
    s_depth24_skip_up = 0;
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    if (gpu_display_is_depth24()) {
        s_depth24_skip_up = 1;
        depth24_mark_scanout_band();
    }
    if (s_cpu_auth_dual) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
}

int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t *out) {
    if (!s_raster_ok || !s_ctx || !out || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kVramW ||
        y + h > kVramH)
        return 0;
    // What the batches hold is part of the GPU copy too.
    flush_batches();
    flush_uploads_if_queued();
    box_grow(&s_pack_dirty, x, y, x + w - 1, y + h - 1);
    pack_flush();
    coh_record(kCohPeek, x, y, x + w - 1, y + h - 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    p_glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return 1;
}

int gl_renderer_vram_diff(int *mismatches, int *box, GlVramDiffSample *positions, uint32_t *words) {
    if (!s_raster_ok || !s_ctx || !s_vram) return 0;
    uint16_t *gpu = static_cast<uint16_t *>(std::malloc(size_t(kVramW) * kVramH * 2));
    if (!gpu) return 0;
    flush_batches();
    flush_uploads_if_queued();
    box_grow(&s_pack_dirty, 0, 0, kVramW - 1, kVramH - 1);
    pack_flush();
    coh_record(kCohCompare, 0, 0, kVramW - 1, kVramH - 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    p_glReadPixels(0, 0, kVramW, kVramH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, gpu);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int count = 0, samples = 0;
    int bx0 = kVramW, by0 = kVramH, bx1 = -1, by1 = -1;
    for (int y = 0; y < kVramH; ++y) {
        for (int x = 0; x < kVramW; ++x) {
            const size_t i = size_t(y) * kVramW + size_t(x);
            if (gpu[i] == s_vram[i]) continue;
            if (count % kDiffSampleEvery == 0 && samples < kDiffSamples) {
                if (positions) positions[samples] = GlVramDiffSample{x, y};
                if (words) words[samples] = uint32_t(s_vram[i]) << 16 | gpu[i];
                ++samples;
            }
            ++count;
            bx0 = std::min(bx0, x);
            by0 = std::min(by0, y);
            bx1 = std::max(bx1, x);
            by1 = std::max(by1, y);
        }
    }
    std::free(gpu);
    if (mismatches) *mismatches = count;
    if (box) {
        box[0] = bx0;
        box[1] = by0;
        box[2] = bx1;
        box[3] = by1;
    }
    return 1 + samples;
}

}  // extern "C"
