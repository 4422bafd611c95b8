// The write guard of a render pass: while a pass runs, a fill, copy, poke
// or upload outside the pass rectangle is first saved in the journal (GPU
// colour, stencil and raw words, and the CPU words) so that the pass's end
// can undo it; one that cannot be saved is refused whole and counted as a
// leak.
#include <cstdio>

#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

constexpr uint64_t kRefusalLines = 8;

}  // namespace

int pass_guard_write(const char *op, int x, int y, int w, int h) {
    if (!s_pass_active) return 1;
    int cx = x, cy = y, cw = w, ch = h;
    const int policy = render_pass_vram_policy(&s_pj_cpu, s_pass_x, s_pass_y, s_pass_w, s_pass_h, kVramW, kVramH,
                                               1, &cx, &cy, &cw, &ch);
    if (policy == RENDER_PASS_WRITE_FREE) return 1;
    const int i = s_pj_cpu.count;
    if (policy == RENDER_PASS_WRITE_JOURNAL && i < kPassJournalEntries) {
        const int s = s_hr_scale;
        GlPassBackup &e = s_pj[i];
        if (pass_make_color_fbo(&e.tex, &e.rb, &e.fbo, &e.w, &e.h, cw * s, ch * s, GL_RGBA8, GL_RGBA,
                                GL_UNSIGNED_BYTE) &&
            pass_make_color_fbo(&e.raw_tex, nullptr, &e.raw_fbo, &e.raw_w, &e.raw_h, cw, ch, GL_R16UI,
                                GL_RED_INTEGER, GL_UNSIGNED_SHORT)) {
            flush_batches();
            flush_uploads_if_queued();
            if (render_pass_journal_add(&s_pj_cpu, s_vram, kVramW, cx, cy, cw, ch) == i) {
                pass_blit(s_hr_fbo, e.fbo, cx * s, cy * s, 0, 0, cw * s, ch * s,
                          GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                pass_blit(s_raw_fbo, e.raw_fbo, cx, cy, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT);
                ++s_pj_total;
                return 1;
            }
        }
    }
    if (s_pass_leaks < kRefusalLines) {
        std::fprintf(stderr, "tolvane: render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", op, cx, cy, cw,
                     ch, s_pass_x, s_pass_y, s_pass_w, s_pass_h);
        std::fflush(stderr);
    }
    ++s_pass_leaks;
    return 0;
}

}  // namespace glr
