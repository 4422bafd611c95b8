// The OpenGL renderer's side of a render pass: whether one may run, the
// plan of how many fit the time budget, the cost model, and a pass's
// begin (a new or continued generation, the backup of its rectangle on
// the GPU and the CPU) and end (the image kept, the journal and the
// rectangle rolled back, the verification). A pass leaves VRAM, the
// coherence state and the present state exactly as they were.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/render_pass_neighbours.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"
#include "renderers/gl_wide.h"

namespace glr {

// The two records swap roles through s_pgen_cur: that index is the generation being shown, and 1 -
// s_pgen_cur the one being built. Passes write to the second only, so an image on display is not
// redrawn under the presenter.
GlPassGeneration s_pgen[2] = {};
int s_pgen_cur = 0;
// Runs parallel to the keys of the same generation: texture i shows the step keys[i], so a
// reordering must move both.
uint32_t s_pgen_tex[2][kPassMaxImages] = {};
int s_pgen_alloc_n[2] = {}, s_pgen_alloc_w[2] = {}, s_pgen_alloc_h[2] = {};
uint64_t s_pgen_promotions = 0, s_pgen_presents = 0, s_pgen_blends = 0, s_pgen_expired = 0,
         s_pgen_unmatched = 0, s_pgen_early = 0, s_pgen_late = 0;
int s_pgen_promote = 0;

int s_pass_active = 0, s_pass_x = 0, s_pass_y = 0, s_pass_w = 0, s_pass_h = 0;
uint64_t s_pass_allocs = 0, s_pass_leaks = 0, s_pj_total = 0, s_pb_reused = 0;
// Entry i here and entry i of s_pj_cpu describe the same write: the GL copies are here, the
// rectangle and the count there.
GlPassBackup s_pj[kPassJournalEntries] = {};
RenderPassJournal s_pj_cpu = {};

namespace {

// The backup of the pass rectangle, kept for reuse by the next pass of a
// plan.
struct PassRectBackup {
    GlPassBackup gpu{};
    uint32_t band_tex = 0, band_rb = 0, band_fbo = 0;  // one native-wide row band
    int band_w = 0, band_h = 0;
    // Stays 0 unless a band was really copied; restore_backup tests it before writing anything
    // back.
    uint32_t band_source = 0;                          // the surface it came from, 0 none
    std::vector<uint16_t> cpu;                         // the rectangle's CPU rows
    // Coherence state.
    GlDirtyBox up_rects[kMaxUploadRects]{};
    int up_nrects = 0;
    GlDirtyBox cpu_dirty{}, pack_dirty{};
    int gpu_dirty = 0, stencil_valid = 1;
    // Present state.
    uint64_t present_dirty[kPresentTiles / 64]{};
    int force_remaining = 0;
    int last_path = -1, last_dx = 0, last_dy = 0, last_dw = 0, last_dh = 0;
    int valid = 0, x = 0, y = 0, w = 0, h = 0, scale = 0;
};
PassRectBackup s_pb;

// -1 means the environment has not been read yet; 0 or 1 is final until
// gl_renderer_pass_force_refuse changes it.
int s_pass_force_refuse = -1;
uint64_t s_pass_allocs_at_begin = 0;
// Cost model and the tick accumulators' last-interval values.
RenderPassCost s_pass_cost = {};
int s_pass_cost_w = 0, s_pass_cost_h = 0;
// Ticks reported by gl_renderer_pass_note_cost since the last plan, which takes the sum and zeroes
// it.
uint64_t s_pass_ticks_accum = 0;
uint64_t s_last_idle_ticks = 0, s_last_pass_ticks = 0, s_last_present_ticks = 0;
int s_pass_budget_pct = -1;
uint64_t s_pass_cost_rewarms = 0;
// Verification.
int s_pass_verify = -1;
// Stays 1 until a verified pass has ended, so without verification it says nothing about VRAM.
int s_pv_ok = 1;
std::vector<uint8_t> s_pv_rgba;
std::vector<uint16_t> s_pv_raw;

// Only the first character counts: "1" and "yes" switch on; unset, empty, "0" and "01" do not.
bool env_on(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] && v[0] != '0';
}

void read_refusal() {
    if (s_pass_force_refuse >= 0) return;
    s_pass_force_refuse = env_on("PSX_RENDER_PASS_REFUSE") ? 1 : 0;
    if (s_pass_force_refuse) {
        std::fputs("tolvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n", stderr);
        std::fflush(stderr);
    }
}

// Tests in a fixed order, so the first matching reason is the one reported: 1 when the context,
// rasteriser or interpolation is not ready, 2 for a mode passes do not run in or a forced refusal,
// 6 when interpolation holds nothing valid. The rate test is written as a negation so that a NaN
// is refused too.
int refusal() {
    read_refusal();
    if (!s_ctx || !s_raster_ok || !s_interp_enabled || s_interp_source != 1 || !(s_interp_source_hz > 0.0) ||
        s_interp_suspended)
        return 1;
    if (s_cpu_auth_dual || s_pass_force_refuse == 1 || s_hiw) return 2;
    if (s_interp_valid == 0) return 6;
    return 0;
}

// The rectangle of the VRAM surface (RGBA bytes at scale) and of the raw
// texture (words).
void read_rect(int x, int y, int w, int h, std::vector<uint8_t> *rgba, std::vector<uint16_t> *raw) {
    const int s = s_hr_scale;
    rgba->resize(size_t(w) * s * size_t(h) * s * 4);
    raw->resize(size_t(w) * size_t(h));
    // Raw rows are 2 * w bytes long. At the default alignment of 4 a width of 5 would take 12
    // bytes a row instead of 10, and the read would run past the vector.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glReadPixels(x * s, y * s, w * s, h * s, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    p_glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw->data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Must list the same fields as restore_state: one saved but not restored, or the reverse, would
// let a pass leak into the real frame's uploads, readbacks or presents.
void save_state() {
    std::memcpy(s_pb.up_rects, s_up_rects, sizeof s_pb.up_rects);
    s_pb.up_nrects = s_up_nrects;
    s_pb.cpu_dirty = s_cpu_dirty;
    s_pb.pack_dirty = s_pack_dirty;
    s_pb.gpu_dirty = s_gpu_dirty;
    s_pb.stencil_valid = s_stencil_valid;
    std::memcpy(s_pb.present_dirty, s_present_dirty, sizeof s_pb.present_dirty);
    s_pb.force_remaining = s_force_present_remaining;
    s_pb.last_path = s_last_present_path;
    s_pb.last_dx = s_last_dx;
    s_pb.last_dy = s_last_dy;
    s_pb.last_dw = s_last_dw;
    s_pb.last_dh = s_last_dh;
}

void restore_state() {
    std::memcpy(s_up_rects, s_pb.up_rects, sizeof s_pb.up_rects);
    s_up_nrects = s_pb.up_nrects;
    s_cpu_dirty = s_pb.cpu_dirty;
    s_pack_dirty = s_pb.pack_dirty;
    s_gpu_dirty = s_pb.gpu_dirty;
    s_stencil_valid = s_pb.stencil_valid;
    std::memcpy(s_present_dirty, s_pb.present_dirty, sizeof s_pb.present_dirty);
    s_force_present_remaining = s_pb.force_remaining;
    s_last_present_path = s_pb.last_path;
    s_last_dx = s_pb.last_dx;
    s_last_dy = s_pb.last_dy;
    s_last_dw = s_pb.last_dw;
    s_last_dh = s_pb.last_dh;
}

// The rectangle (and the band of the native-wide surface of base x) into
// the backup, with its CPU rows and the coherence and present state.
bool take_backup(int x, int y, int w, int h, GLuint wide) {
    // VRAM colour is copied at the output scale and the raw words at 1x, so the two framebuffers
    // differ in size. Storage of an unchanged size is kept, which spares repeated passes the
    // allocation.
    const int s = s_hr_scale;
    GlPassBackup &b = s_pb.gpu;
    if (!pass_make_color_fbo(&b.tex, &b.rb, &b.fbo, &b.w, &b.h, w * s, h * s, GL_RGBA8, GL_RGBA,
                             GL_UNSIGNED_BYTE) ||
        !pass_make_color_fbo(&b.raw_tex, nullptr, &b.raw_fbo, &b.raw_w, &b.raw_h, w, h, GL_R16UI, GL_RED_INTEGER,
                             GL_UNSIGNED_SHORT))
        return false;
    // Stencil travels with the colour because it carries the mask bit; colour alone would leave
    // the pass's mask results behind.
    pass_blit(s_hr_fbo, b.fbo, x * s, y * s, 0, 0, w * s, h * s, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    pass_blit(s_raw_fbo, b.raw_fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
    s_pb.band_source = 0;
    if (wide) {
        const int n = s_out_scale;
        if (pass_make_color_fbo(&s_pb.band_tex, &s_pb.band_rb, &s_pb.band_fbo, &s_pb.band_w, &s_pb.band_h,
                                g_wide_w * n, h * n, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)) {
            pass_blit(wide, s_pb.band_fbo, 0, y * n, 0, 0, g_wide_w * n, h * n,
                      GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            s_pb.band_source = wide;
        }
    }
    // Rows are packed without gaps: row r starts at r * w here and at (y + r) * kVramW + x in
    // s_vram. The bounds test in gl_renderer_pass_begin keeps each row inside one VRAM line.
    s_pb.cpu.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        std::memcpy(&s_pb.cpu[size_t(r) * w], &s_vram[size_t(y + r) * kVramW + x], size_t(w) * 2);
    save_state();
    s_pb.valid = 1;
    s_pb.x = x;
    s_pb.y = y;
    s_pb.w = w;
    s_pb.h = h;
    s_pb.scale = s;
    return true;
}

void restore_backup() {
    const int s = s_pb.scale;
    const GlPassBackup &b = s_pb.gpu;
    pass_blit(b.fbo, s_hr_fbo, 0, 0, s_pb.x * s, s_pb.y * s, s_pb.w * s, s_pb.h * s,
              GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    pass_blit(b.raw_fbo, s_raw_fbo, 0, 0, s_pb.x, s_pb.y, s_pb.w, s_pb.h, GL_COLOR_BUFFER_BIT);
    // The band goes back only if the surface for this x is still the one it was copied from.
    if (s_pb.band_source && wide_fbo_existing(s_pb.x) == s_pb.band_source) {
        const int n = s_out_scale;
        pass_blit(s_pb.band_fbo, s_pb.band_source, 0, 0, 0, s_pb.y * n, s_pb.band_w, s_pb.band_h,
                  GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    for (int r = 0; r < s_pb.h; ++r)
        std::memcpy(&s_vram[size_t(s_pb.y + r) * kVramW + s_pb.x], &s_pb.cpu[size_t(r) * s_pb.w],
                    size_t(s_pb.w) * 2);
    restore_state();
}

// The journal's GL entries written back newest first, then its CPU side.
void rollback_journal() {
    const int s = s_hr_scale;
    // Order matters where writes overlap. If write 0 turned A into B (saving A) and write 1 turned
    // B into C (saving B), going backwards restores B and then A; forwards would end on B.
    for (int i = s_pj_cpu.count - 1; i >= 0; --i) {
        const GlPassBackup &e = s_pj[i];
        const int x = s_pj_cpu.x[i], y = s_pj_cpu.y[i], w = s_pj_cpu.w[i], h = s_pj_cpu.h[i];
        pass_blit(e.fbo, s_hr_fbo, 0, 0, x * s, y * s, w * s, h * s, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pass_blit(e.raw_fbo, s_raw_fbo, 0, 0, x, y, w, h, GL_COLOR_BUFFER_BIT);
    }
    render_pass_journal_rollback(&s_pj_cpu, s_vram, kVramW);
}

// The image of key inserted after every image whose key is not above it.
void keep_image(uint32_t key) {
    GlPassGeneration &g = pass_next_gen();
    const int gi = 1 - s_pgen_cur;
    // The array holds 17 images, so a count of 16 may still take one, at index 16. A generation
    // without its image 0, or one already live, takes none.
    if (!g.armed || g.live || g.count > 16) return;
    const uint32_t bytes = uint32_t(g.img_w) * uint32_t(g.img_h) * 4;
    if (bytes == 0 || !pass_gen_reserve(gi, int(g.count) + 1, g.img_w, g.img_h)) return;
    // The capture goes into the first free texture; the sort below then moves texture names, not
    // pixels.
    const uint32_t fresh = s_pgen_tex[gi][g.count];
    pass_capture_into(fresh, g);
    uint32_t at = g.count;
    // With keys 0, 2, 4 and a new 3, the 4 moves to slot 3 and the new image lands in slot 2. An
    // equal key goes behind the one already there. Image 0 has key 0, which is above no key, so it
    // stays first.
    while (at > 0 && g.keys[at - 1] > key) {
        g.keys[at] = g.keys[at - 1];
        s_pgen_tex[gi][at] = s_pgen_tex[gi][at - 1];
        --at;
    }
    g.keys[at] = key;
    s_pgen_tex[gi][at] = fresh;
    ++g.count;
}

}  // namespace

void pass_clip_scissor(int s, int *x, int *y, int *w, int *h) {
    if (!s_pass_active) return;
    // Intersects in target pixels. With s = 2 and a pass covering x 0 to 320, a box at 600 of
    // width 100 is cut at 640 and keeps 40. Boxes that do not meet get size 0, as glScissor
    // rejects negative sizes.
    const int x0 = std::max(*x, s_pass_x * s), y0 = std::max(*y, s_pass_y * s);
    const int x1 = std::min(*x + *w, (s_pass_x + s_pass_w) * s), y1 = std::min(*y + *h, (s_pass_y + s_pass_h) * s);
    *x = x0;
    *y = y0;
    *w = std::max(0, x1 - x0);
    *h = std::max(0, y1 - y0);
}

void pass_release(void) {
    const auto del = [](GlPassBackup &b) {
        if (b.fbo) p_glDeleteFramebuffers(1, &b.fbo);
        if (b.rb) p_glDeleteRenderbuffers(1, &b.rb);
        if (b.tex) p_glDeleteTextures(1, &b.tex);
        if (b.raw_fbo) p_glDeleteFramebuffers(1, &b.raw_fbo);
        if (b.raw_tex) p_glDeleteTextures(1, &b.raw_tex);
        b = GlPassBackup{};
    };
    // Without a context the names cannot be deleted; the resets below still forget them, so
    // nothing uses them later.
    if (s_ctx) {
        for (GlPassBackup &b : s_pj) del(b);
        del(s_pb.gpu);
        if (s_pb.band_fbo) p_glDeleteFramebuffers(1, &s_pb.band_fbo);
        if (s_pb.band_rb) p_glDeleteRenderbuffers(1, &s_pb.band_rb);
        if (s_pb.band_tex) p_glDeleteTextures(1, &s_pb.band_tex);
        for (int g = 0; g < 2; ++g)
            for (uint32_t &t : s_pgen_tex[g])
                if (t) p_glDeleteTextures(1, &t);
    }
    pass_release_image_fbo();
    for (GlPassBackup &b : s_pj) b = GlPassBackup{};
    // Also clears valid, so a later pass cannot reuse a backup whose textures are gone.
    s_pb = PassRectBackup{};
    std::memset(s_pgen_tex, 0, sizeof s_pgen_tex);
    for (int g = 0; g < 2; ++g) s_pgen_alloc_n[g] = s_pgen_alloc_w[g] = s_pgen_alloc_h[g] = 0;
    render_pass_journal_free(&s_pj_cpu);
    s_pgen[0] = s_pgen[1] = GlPassGeneration{};
    s_pgen_promote = 0;
    s_pass_active = 0;
    s_pv_rgba.clear();
    s_pv_raw.clear();
}

}  // namespace glr

using namespace glr;

extern "C" {

int gl_renderer_pass_unavailable(void) { return refusal(); }

int gl_renderer_pass_ready(void) { return refusal() == 0 ? 1 : 0; }

// Overrides the environment: once this has set 0 or 1, read_refusal no longer looks at the
// variable.
void gl_renderer_pass_force_refuse(int refuse) { s_pass_force_refuse = refuse ? 1 : 0; }

int gl_renderer_pass_plan(int intervals_ahead, int interval_offset, uint32_t *phases, int max_phases,
                          int *candidates) {
    if (candidates) *candidates = 0;
    // The tick sums are taken and zeroed before any early return, so time from a refused interval
    // is not counted in a later plan.
    s_last_idle_ticks = s_idle_ticks_accum;
    s_last_pass_ticks = s_pass_ticks_accum;
    s_last_present_ticks = s_present_ticks_accum;
    s_idle_ticks_accum = s_pass_ticks_accum = s_present_ticks_accum = 0;
    const uint64_t intervals = s_intervals_since_plan;
    s_intervals_since_plan = 0;
    if (refusal() != 0 || intervals == 0 || !phases || max_phases <= 0 || !(s_interp_schedule.present_period > 0.0) ||
        !(s_interp_schedule.source_end > 0.0))
        return 0;
    // Read once. Values outside 5 to 100, and text that is not a number, give 80 rather than being
    // clamped: "150" means 80.
    if (s_pass_budget_pct < 0) {
        const char *v = std::getenv("PSX_RENDER_PASS_BUDGET");
        const long pct = v && *v ? std::strtol(v, nullptr, 10) : 0;
        s_pass_budget_pct = pct >= 5 && pct <= 100 ? int(pct) : 80;
    }
    // Both generations' images stay within 256 MiB.
    const uint64_t b = uint64_t(s_interp_w) * uint64_t(s_interp_h) * 4;
    // q is how many images each generation may hold. At 3840x2160 an image takes 33,177,600 bytes,
    // so q is 4 and cap is 3, since image 0 uses one place. Below 2 there is no room for a pass
    // image; from 18 up the cap is 16.
    const uint64_t q = b ? (uint64_t(1) << 28) / (2 * b) : 0;
    if (q < 2) return 0;
    const uint32_t cap = q < 18 ? uint32_t(q - 1) : 16u;
    const double freq = double(SDL_GetPerformanceFrequency());
    const double length = freq / s_interp_source_hz;
    // Time free in the last interval: idle plus present time, less two average presents held back.
    // Idle 6, present 3 and an average of 2 leave 5.
    const double spare =
        std::max(0.0, double(s_last_idle_ticks) + double(s_last_present_ticks) - 2.0 * s_present_cost_ema);
    RenderPassPlanInput in{};
    in.present_slot = s_interp_schedule.present_slot;
    in.present_period = s_interp_schedule.present_period;
    in.base = s_interp_schedule.interval_end + double(interval_offset) * length;
    in.span = double(intervals_ahead) * length;
    // A cost measured at another image size does not apply, so it is passed as 0, meaning not
    // known.
    in.cost = s_pass_cost_w == s_interp_w && s_pass_cost_h == s_interp_h ? render_pass_cost_estimate(&s_pass_cost)
                                                                          : 0.0;
    in.budget = render_pass_budget(spare, double(s_last_pass_ticks), in.span, double(s_pass_budget_pct) / 100.0);
    in.maximum = std::min(cap, uint32_t(max_phases));
    uint32_t seen = 0;
    uint32_t count = render_pass_plan_phases(&in, phases, &seen);
    // Candidates were dropped for the budget or the maximum. If the cost model then asks for a new
    // measurement, the plan is made again with cost 0, overwriting phases and seen.
    if (seen > count && render_pass_cost_note_plan(&s_pass_cost)) {
        ++s_pass_cost_rewarms;
        in.cost = 0.0;
        count = render_pass_plan_phases(&in, phases, &seen);
    }
    if (candidates) *candidates = int(seen);
    return int(count);
}

void gl_renderer_pass_note_cost(uint64_t ticks) {
    // The estimate belongs to one image size; a new size starts it afresh.
    if (s_pass_cost_w != s_interp_w || s_pass_cost_h != s_interp_h) {
        s_pass_cost = RenderPassCost{};
        s_pass_cost_w = s_interp_w;
        s_pass_cost_h = s_interp_h;
    }
    // Tells the model whether this pass created storage, by comparing with the count taken at
    // begin. Call it before the next begin, which replaces that count.
    render_pass_cost_add(&s_pass_cost, s_pass_allocs != s_pass_allocs_at_begin, double(ticks));
    s_pass_ticks_accum += ticks;
}

int gl_renderer_pass_begin(int x, int y, int w, int h, int fresh, int span, int reuse_backup) {
    // 1.
    if (refusal() != 0 || s_pass_active || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kVramW ||
        y + h > kVramH)
        return 0;
    // 2.
    s_pass_allocs_at_begin = s_pass_allocs;
    // Work queued before the pass must reach the surfaces before the backup. Left queued, it would
    // be drawn during the pass and then lost in the rollback.
    flush_batches();
    flush_uploads_if_queued();
    // 3.
    const GLuint wide = wide_fbo_existing(x);
    const int path = s_interp_source_path == 1 && g_wide_w > 0 && wide ? 1 : 0;
    const int s = s_hr_scale;
    // The native-wide path captures the whole surface width, whatever w is: at scale 2, w = 320
    // gives 640, while a g_wide_w of 428 gives 856.
    const int img_w = (path ? g_wide_w : w) * s, img_h = h * s;
    // 4.
    GlPassGeneration &g = pass_next_gen();
    const int gi = 1 - s_pgen_cur;
    // A fresh pass starts a new generation, with image 0 captured before anything speculative is
    // drawn. Otherwise the pass adds to the armed one, which must not be live and must cover the
    // same rectangle.
    if (fresh) {
        if (img_w != s_interp_w || img_h != s_interp_h || !pass_gen_reserve(gi, 1, img_w, img_h)) return 0;
        g = GlPassGeneration{};
        g.x = x;
        g.y = y;
        g.w = w;
        g.h = h;
        g.img_w = img_w;
        g.img_h = img_h;
        g.path = path;
        g.span = span > 0 ? uint32_t(span) : 1u;
        pass_capture_into(s_pgen_tex[gi][0], g);
        g.count = 1;
        g.keys[0] = 0;
        g.armed = 1;
    } else if (!g.armed || g.live || g.x != x || g.y != y || g.w != w || g.h != h) {
        return 0;
    }
    // 5.
    if (reuse_backup && s_pb.valid && s_pb.x == x && s_pb.y == y && s_pb.w == w && s_pb.h == h &&
        s_pb.scale == s && s_pb.band_source == (wide ? wide : 0u)) {
        ++s_pb_reused;
    } else if (!take_backup(x, y, w, h, wide)) {
        // The backup may be half overwritten, so it must not be reused; a fresh generation is
        // disarmed so that no later pass continues it.
        s_pb.valid = 0;
        if (fresh) g.armed = 0;
        return 0;
    }
    // 6.
    s_pass_x = x;
    s_pass_y = y;
    s_pass_w = w;
    s_pass_h = h;
    if (s_pass_verify < 0) s_pass_verify = env_on("PSX_RENDER_PASS_VERIFY") ? 1 : 0;
    if (s_pass_verify) read_rect(x, y, w, h, &s_pv_rgba, &s_pv_raw);
    // Set last: until here the write guard and the scissor clip stay off, and each failure above
    // returns with no pass to end.
    s_pass_active = 1;
    s_pj_cpu.count = 0;
    return 1;
}

void gl_renderer_pass_end(uint32_t key, int keep) {
    if (!s_pass_active) return;
    // Flushed while the pass is still active, so its last draws reach the kept image and are
    // undone, instead of landing on the restored VRAM.
    flush_batches();
    flush_uploads_if_queued();
    // 1.
    if (keep && key) keep_image(key);
    // 2, 3, 4.
    rollback_journal();
    // Follows the journal: an entry that overlaps the pass rectangle holds pixels from mid-pass,
    // and the backup must have the last word there.
    restore_backup();
    s_pass_active = 0;
    // 5.
    if (s_pass_verify) {
        std::vector<uint8_t> rgba;
        std::vector<uint16_t> raw;
        read_rect(s_pass_x, s_pass_y, s_pass_w, s_pass_h, &rgba, &raw);
        // Compares the pass rectangle on the GPU, colour and raw words; stencil, CPU rows and
        // journalled areas are not checked.
        s_pv_ok = rgba == s_pv_rgba && raw == s_pv_raw ? 1 : 0;
    }
}

uint64_t gl_renderer_pass_leaks(void) { return s_pass_leaks; }
int gl_renderer_pass_verify_vram(void) { return s_pv_ok; }
uint64_t gl_renderer_pass_journaled(void) { return s_pj_total; }
uint64_t gl_renderer_pass_backups_reused(void) { return s_pb_reused; }

int gl_renderer_pass_image_textures(uint64_t *bytes) {
    uint64_t sum = 0;
    // Counts allocated textures, filled or not, at 4 bytes a pixel: three of 640x480 make
    // 3,686,400 bytes.
    int n = 0;
    for (int g = 0; g < 2; ++g) {
        n += s_pgen_alloc_n[g];
        sum += uint64_t(s_pgen_alloc_n[g]) * uint64_t(s_pgen_alloc_w[g]) * uint64_t(s_pgen_alloc_h[g]) * 4;
    }
    if (bytes) *bytes = sum;
    return n;
}

void gl_renderer_pass_diag(GlPassDiag *out) {
    if (!out) return;
    *out = GlPassDiag{};
    out->promotions = s_pgen_promotions;
    out->presents = s_pgen_presents;
    out->blends = s_pgen_blends;
    out->expired = s_pgen_expired;
    out->unmatched = s_pgen_unmatched;
    out->early = s_pgen_early;
    const double freq = double(SDL_GetPerformanceFrequency());
    // Ticks to microseconds: 25,000 ticks at 10 MHz give 2,500.
    out->cost_us = freq > 0.0 ? uint64_t(render_pass_cost_estimate(&s_pass_cost) * 1000000.0 / freq) : 0;
    out->images = s_pgen[s_pgen_cur].count;
    out->late = s_pgen_late;
    out->rewarms = s_pass_cost_rewarms;
}

uint64_t gl_renderer_perf_ticks(void) { return SDL_GetPerformanceCounter(); }
uint64_t gl_renderer_perf_frequency(void) { return SDL_GetPerformanceFrequency(); }

}  // extern "C"
