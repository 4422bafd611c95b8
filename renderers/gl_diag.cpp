// The OpenGL renderer's read-outs for the debug server and the host's
// runtime diagnostics: the coherence and present rings, the batch, upload
// and coherence counters, the scale report, a display area read back at
// the output scale, the scene's textured share, the (empty) timing
// aggregate and the native-wide ablation switch. Only the switch changes
// what is drawn.
#include <algorithm>
#include <cstring>

#include "host/diagnostics_neighbours.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"

namespace glr {

namespace {

// Hands the renderer's shared state to callers by copying it into structs they own. Each ring
// pairs a running total with a lookup by absolute index, so a reader takes the total first and
// then asks for the indexes just below it. The display read-back differs from the plain copies: it
// draws the queued batches and uploads before reading pixels, so it needs a live context. The two
// local helpers serve the scale report, and the tile lookup also serves the read-back.
constexpr uint64_t kMiB = 1024ull * 1024ull;

// The largest usable scale: the full-VRAM surface's, or the window's reach
// when the size limit allows more rows than the full surface can have.
int largest_scale() {
    const int limit = s_gl_max_dim;
    const uint64_t budget = s_vram_budget;
    // The cost grows with the square of the scale, and a budget of 0 means no limit. A budget of
    // 256 MiB admits scale 8, since 4 * 8 * 8 = 256, and refuses 9.
    const auto fits_budget = [&](int n) { return !budget || 4 * kMiB * uint64_t(n) * uint64_t(n) <= budget; };
    if (limit <= 0) {
        for (int n = kMaxScale; n >= 1; --n)
            if (fits_budget(n)) return n;
        return 1;
    }
    int best = 1;
    for (int n = kMaxScale; n >= 2; --n)
        if (1024ll * n <= limit && 512ll * n <= limit && fits_budget(n)) {
            best = n;
            break;
        }
    if (limit / 512 > best) best = std::min(limit / 512, kMaxScale);
    return best;
}

// The first tile (slot order) holding the columns [x0, x1), or null.
const GlHiresTile *tile_covering(int x0, int x1) {
    // The whole range must lie in one tile; a range straddling two gives null.
    for (int i = 0; i < s_hiw_n; ++i)
        if (s_hiw_t[i].fbo && s_hiw_t[i].x0 <= x0 && s_hiw_t[i].x1 >= x1) return &s_hiw_t[i];
    return nullptr;
}

}  // namespace

}  // namespace glr

using namespace glr;

extern "C" {

uint64_t gl_renderer_coh_total(void) { return s_coh_seq; }

int gl_renderer_coh_get(uint64_t index, GlCoherenceEntry *out) {
    // The first test keeps the unsigned subtraction from wrapping; the second refuses entries
    // already overwritten. With a ring of 4 and a total of 10, indexes 6 to 9 pass.
    if (!out || index >= s_coh_seq || s_coh_seq - index > uint64_t(kCoherenceRing)) return 0;
    *out = s_coh_ring[index % kCoherenceRing];
    return 1;
}

uint64_t gl_renderer_pres_total(void) { return s_pres_seq; }

int gl_renderer_pres_get(uint64_t index, GlPresentProbeEntry *out) {
    if (!out || index >= s_pres_seq || s_pres_seq - index > uint64_t(kPresentRing)) return 0;
    *out = s_pres_ring[index % kPresentRing];
    return 1;
}

void gl_renderer_batch_diag(GlBatchDiag *out) {
    if (!out) return;
    out->total = s_batch_total;
    // One counter for each code flush_reason can return; a new code needs this bound and both
    // arrays widened.
    for (int i = 0; i < 7; ++i) out->reason[i] = s_batch_reason[i];
}

void gl_renderer_runtime_diag(GlUploadDiag *out) {
    if (!out) return;
    out->calls = s_rt_up_diag.calls;
    out->rects = s_rt_up_diag.rects;
    out->pixels = s_rt_up_diag.pixels;
    out->cpu_ticks = s_rt_up_diag.cpu_ticks;
    out->tex_ticks = s_rt_up_diag.tex_ticks;
    out->draw_ticks = s_rt_up_diag.draw_ticks;
}

void gl_renderer_diag(uint32_t *gpu_dirty, GlPendingDiag *pending, GlPackDiag *pack) {
    if (gpu_dirty) *gpu_dirty = uint32_t(s_gpu_dirty);
    if (pending) {
        *pending = GlPendingDiag{};
        pending->count = s_up_nrects;
        for (int i = 0; i < s_up_nrects; ++i) {
            const GlDirtyBox &r = s_up_rects[i];
            // The first rectangle seeds the union, because a minimum against the zeroed struct
            // would pin x0 and y0 at 0.
            if (i == 0) {
                pending->x0 = r.x0;
                pending->y0 = r.y0;
                pending->x1 = r.x1;
                pending->y1 = r.y1;
                continue;
            }
            pending->x0 = std::min(pending->x0, r.x0);
            pending->y0 = std::min(pending->y0, r.y0);
            pending->x1 = std::max(pending->x1, r.x1);
            pending->y1 = std::max(pending->y1, r.y1);
        }
    }
    // The corners are inclusive and count only while valid is set.
    if (pack) *pack = GlPackDiag{s_pack_dirty.valid, s_pack_dirty.x0, s_pack_dirty.y0, s_pack_dirty.x1,
                                 s_pack_dirty.y1};
}

int gl_renderer_scale_info(GlScaleInfo *out) {
    if (!out) return 0;
    *out = GlScaleInfo{};
    const int n = std::max(s_out_scale, 1);
    out->requested_scale = s_req_scale;
    // Scale 0 marks the pipeline as down; the other fields are still filled in.
    out->output_scale = s_raster_ok ? s_out_scale : 0;
    out->max_scale = largest_scale();
    out->max_dim = s_gl_max_dim;
    out->clamp_reason = s_scale_clamp_reason;
    out->alloc_retries = s_scale_alloc_retries;
    out->budget_mib = int32_t(s_vram_budget / kMiB);
    if (s_raster_ok) {
        out->fbo_w = kVramW * s_hr_scale;
        out->fbo_h = kVramH * s_hr_scale;
    }
    if (s_ctx && s_win) present_window_size(&out->window_w, &out->window_h);
    out->hr_scale = s_hr_scale;
    out->windowed = s_hiw;
    const GlHiresTile *t = tile_covering(s_hiw_last_x0, s_hiw_last_x1);
    if (!t && s_hiw_n > 0) t = &s_hiw_t[0];
    if (t) {
        out->tile_x = t->x0;
        out->tile_w = t->x1 - t->x0;
        out->tile_fbo_w = out->tile_w * n;
        out->tile_fbo_h = kVramH * n;
    }
    out->tile_grows = s_hiw_grows;
    out->tiles = s_hiw_n;
    uint64_t bytes = 0;
    // A tile 1024 columns wide at scale 2 counts 16 MiB, the same rate fits_budget charges.
    for (int i = 0; i < s_hiw_n; ++i)
        bytes += uint64_t(s_hiw_t[i].x1 - s_hiw_t[i].x0) * uint64_t(n) * uint64_t(n) * 4096;
    out->tiles_mib = int32_t(bytes >> 20);
    return s_raster_ok ? 1 : 0;
}

int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t *out, int capacity, int *out_w,
                                   int *out_h) {
    const int n = std::max(s_out_scale, 1);
    // Capacity counts pixels, not bytes, and is compared in 64 bits so the product cannot
    // overflow: 320 by 240 at scale 4 needs 1228800.
    if (!s_raster_ok || !s_ctx || !out || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > kVramW ||
        y + h > kVramH || int64_t(capacity) < int64_t(w) * n * int64_t(h) * n)
        return 0;
    flush_batches();
    flush_uploads_if_queued();
    GLuint fbo = s_hr_fbo;
    int rx = x;
    if (s_hiw) {
        hiw_flush_queue();
        const GlHiresTile *t = tile_covering(x, x + w);
        if (!t) return 0;
        fbo = t->fbo;
        // Tile surfaces start at their own first column: x 300 in a tile from 256 reads from
        // column 44, times n.
        rx = x - t->x0;
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glReadPixels(rx * n, y * n, w * n, h * n, GL_BGRA, GL_UNSIGNED_BYTE, out);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const int count = w * n * h * n;
    // Alpha carries the mask bit and fills clear it to 0, so it is forced opaque here.
    for (int i = 0; i < count; ++i) out[i] |= 0xFF000000u;
    if (out_w) *out_w = w * n;
    if (out_h) *out_h = h * n;
    return count;
}

void gl_renderer_perf_prim_split(double *share) {
    if (share) *share = s_scene_prims ? double(s_scene_prims_tex) / double(s_scene_prims) : 0.0;
}

int gl_renderer_perf_aggregate(int, GlPerfAggregate *out) {
    if (out) std::memset(out, 0, sizeof *out);
    return 0;
}

// Modes above 3 turn the switch off instead of clamping: 7 stores 0.
void gl_renderer_set_ws_ablate(unsigned mode) { s_ws_ablate = mode > 3 ? 0 : int(mode); }

unsigned gl_renderer_get_ws_ablate(void) { return unsigned(s_ws_ablate); }

}  // extern "C"
