// The OpenGL renderer's way from the CPU copy of VRAM to the GPU copy and
// back into the raw words: the upload queue of at most 16 merged
// rectangles, its flush (RGBA8 conversion, the raw words, and a two-pass
// blit that writes colour, alpha and the stencil's mask bit at scale), and
// the pack of the scaled colour into the raw 16-bit texture.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdlib>

#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"

namespace glr {

GlUploadCounters s_rt_up_diag{};

namespace {

int s_diag_on = -1;

// Rows a and b overlap or touch (no gap between them).
inline bool touches(int a0, int a1, int b0, int b1) { return a0 <= b1 + 1 && b0 <= a1 + 1; }

// The new rectangle settles against one queued entry: 1 when it did.
bool merge_into(GlDirtyBox &r, int x0, int y0, int x1, int y1) {
    if (x0 >= r.x0 && y0 >= r.y0 && x1 <= r.x1 && y1 <= r.y1) return true;
    if (x0 <= r.x0 && y0 <= r.y0 && x1 >= r.x1 && y1 >= r.y1) {
        r = GlDirtyBox{x0, y0, x1, y1, 1};
        return true;
    }
    if (y0 == r.y0 && y1 == r.y1 && touches(x0, x1, r.x0, r.x1)) {
        r.x0 = std::min(r.x0, x0);
        r.x1 = std::max(r.x1, x1);
        return true;
    }
    if (x0 == r.x0 && x1 == r.x1 && touches(y0, y1, r.y0, r.y1)) {
        r.y0 = std::min(r.y0, y0);
        r.y1 = std::max(r.y1, y1);
        return true;
    }
    return false;
}

inline uint64_t ticks() { return SDL_GetPerformanceCounter(); }

}  // namespace

// One quad over an inclusive VRAM rectangle for the blit program.
void blit_quad(const GlDirtyBox &r) {
    const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1 + 1), y1 = float(r.y1 + 1);
    const float v[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
    p_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
}

int upload_diag_on(void) {
    if (s_diag_on < 0) {
        const char *v = std::getenv("PSX_RUNTIME_PERF_DIAG");
        s_diag_on = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return s_diag_on;
}

void up_add(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int i = 0; i < s_up_nrects; ++i)
        if (merge_into(s_up_rects[i], x0, y0, x1, y1)) return;
    if (s_up_nrects == kMaxUploadRects) {
        if (s_raster_ok) {
            flush_cpu_upload();
        } else {
            GlDirtyBox all{x0, y0, x1, y1, 1};
            for (int i = 0; i < s_up_nrects; ++i) box_grow(&all, s_up_rects[i].x0, s_up_rects[i].y0,
                                                           s_up_rects[i].x1, s_up_rects[i].y1);
            s_up_rects[0] = all;
            s_up_nrects = 1;
            return;
        }
    }
    s_up_rects[s_up_nrects++] = GlDirtyBox{x0, y0, x1, y1, 1};
}

// The parts past column 1023 and row 511 continue at column 0 and row 0.
void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x &= kVramW - 1;
    y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int w0 = std::min(w, kVramW - x), h0 = std::min(h, kVramH - y);
    const int w1 = w - w0, h1 = h - h0;
    up_add(x, y, x + w0 - 1, y + h0 - 1);
    if (w1 > 0) up_add(0, y, w1 - 1, y + h0 - 1);
    if (h1 > 0) up_add(x, 0, x + w0 - 1, h1 - 1);
    if (w1 > 0 && h1 > 0) up_add(0, 0, w1 - 1, h1 - 1);
}

void flush_cpu_upload(void) {
    if (s_up_nrects == 0) return;
    // 1.
    flush_flat_batch();
    flush_tex_batch();
    hiw_flush_queue();
    // 2.
    GlDirtyBox rects[kMaxUploadRects];
    const int n = s_up_nrects;
    std::copy(s_up_rects, s_up_rects + n, rects);
    s_up_nrects = 0;
    if (!s_raster_ok || !s_vram || !s_conv) return;
    const bool diag = upload_diag_on() != 0;
    uint64_t cpu_ticks = 0, tex_ticks = 0, pixels = 0;
    // 3. Each rectangle as RGBA8 (low three bits zero, alpha the mask bit)
    // into the staging texture, and as raw words into the raw texture.
    for (int i = 0; i < n; ++i) {
        const GlDirtyBox &r = rects[i];
        coh_record(kCohUpload, r.x0, r.y0, r.x1, r.y1);
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        const uint64_t t0 = diag ? ticks() : 0;
        uint32_t *out = s_conv;
        for (int y = r.y0; y <= r.y1; ++y) {
            const uint16_t *row = s_vram + size_t(y) * kVramW;
            for (int x = r.x0; x <= r.x1; ++x) {
                const uint32_t word = row[x];
                const uint8_t bytes[4] = {uint8_t((word & 31) << 3), uint8_t(((word >> 5) & 31) << 3),
                                          uint8_t(((word >> 10) & 31) << 3), uint8_t(word & 0x8000 ? 255 : 0)};
                uint32_t px;
                std::copy(bytes, bytes + 4, reinterpret_cast<uint8_t *>(&px));
                *out++ = px;
            }
        }
        const uint64_t t1 = diag ? ticks() : 0;
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_up_tex);
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s_conv);
        p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, kVramW);
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                          s_vram + size_t(r.y0) * kVramW + size_t(r.x0));
        p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (diag) {
            cpu_ticks += t1 - t0;
            tex_ticks += ticks() - t1;
        }
        pixels += uint64_t(w) * uint64_t(h);
    }
    // 4. Two passes a rectangle: texels with bit 15 clear with stencil 0,
    // then those with it set with stencil 1.
    const uint64_t d0 = diag ? ticks() : 0;
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(0, 0, kVramW * s, kVramH * s);
    p_glEnable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glUseProgram(s_blit_prog);
    p_glBindTexture(GL_TEXTURE_2D, s_up_tex);
    p_glUniform1i(s_uBlitSrc, 0);
    p_glUniform1i(s_uBlitMaskSet, 0);
    p_glUniform1i(s_uBlitDiv, s);
    p_glUniform2i(s_uBlitOff, 0, 0);
    p_glBindVertexArray(s_blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    for (int i = 0; i < n; ++i) {
        const GlDirtyBox &r = rects[i];
        p_glScissor(r.x0 * s, r.y0 * s, (r.x1 - r.x0 + 1) * s, (r.y1 - r.y0 + 1) * s);
        p_glStencilFunc(GL_ALWAYS, 0, 1);
        p_glUniform1i(s_uBlitPass, 1);
        blit_quad(r);
        p_glStencilFunc(GL_ALWAYS, 1, 1);
        p_glUniform1i(s_uBlitPass, 2);
        blit_quad(r);
    }
    // 5.
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // 6. The window's tiles take the same passes.
    hiw_blit_uploads(rects, n);
    // 7.
    if (diag) {
        ++s_rt_up_diag.calls;
        s_rt_up_diag.rects += uint64_t(n);
        s_rt_up_diag.pixels += pixels;
        s_rt_up_diag.cpu_ticks += cpu_ticks;
        s_rt_up_diag.tex_ticks += tex_ticks;
        s_rt_up_diag.draw_ticks += ticks() - d0;
    }
}

void pack_flush(void) {
    hiw_flush_queue();
    const GlDirtyBox b = s_pack_dirty;
    s_pack_dirty.valid = 0;
    if (!b.valid) return;
    coh_record(kCohPack, b.x0, b.y0, b.x1, b.y1);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_raw_fbo);
    p_glViewport(0, 0, kVramW, kVramH);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glUseProgram(s_pack_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    p_glUniform1i(s_uPackHr, 0);
    p_glUniform1i(s_uPackScale, s_hr_scale);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace glr
